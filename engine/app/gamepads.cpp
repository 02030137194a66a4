/*
 * Turns SDL controller events into Input calls. Init starts the subsystem, Handle then opens and
 * closes pads as their events arrive and passes on buttons, sticks and triggers, and Shutdown
 * closes what is still open. The instance id serves to track open pads; button and axis events are
 * not told apart by pad, so several pads act as one.
 */
#include "engine/app/gamepads.h"

#include <SDL.h>

#include "engine/core/input.h"
#include "engine/core/log.h"

namespace qv {
namespace {

// None marks a button the engine has no key for; Handle drops it.
KeyCode PadKey(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return KeyCode::PadA;
    case SDL_CONTROLLER_BUTTON_B: return KeyCode::PadB;
    case SDL_CONTROLLER_BUTTON_X: return KeyCode::PadX;
    case SDL_CONTROLLER_BUTTON_Y: return KeyCode::PadY;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return KeyCode::PadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return KeyCode::PadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return KeyCode::PadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return KeyCode::PadRight;
    case SDL_CONTROLLER_BUTTON_START: return KeyCode::PadStart;
    case SDL_CONTROLLER_BUTTON_BACK: return KeyCode::PadBack;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return KeyCode::PadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return KeyCode::PadRightShoulder;
    default: return KeyCode::None;
  }
}

}  // namespace

bool Gamepads::Init() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    QV_LOG_WARN("no gamepads: " << SDL_GetError());
    return false;
  }
  initialized_ = true;
  // Pads already plugged in arrive as added events on the first poll.
  return true;
}

void Gamepads::Shutdown() {
  // The pads are closed before the subsystem they belong to is quit.
  for (auto& [id, pad] : open_) SDL_GameControllerClose(pad);
  open_.clear();
  Input::SetGamepadConnected(false);
  // SDL counts subsystem starts, so a quit is made just for an Init that succeeded.
  if (initialized_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  initialized_ = false;
}

// True says that the event was a controller event, not that it changed anything: unknown buttons
// and failed opens return true as well.
bool Gamepads::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // For an added event, which is a device index; for a removed one it is the instance id. The
      // map needs the id, so it is asked for after opening.
      SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
      if (!pad) {
        QV_LOG_WARN("gamepad " << e.cdevice.which << " cannot be opened: " << SDL_GetError());
        return true;
      }
      int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      if (open_.count(id)) {
        // SDL counts opens of the same pad, so this gives back the extra one and leaves the stored
        // handle open.
        SDL_GameControllerClose(pad);  // SDL may announce a pad twice at start
        return true;
      }
      open_[id] = pad;
      QV_LOG_INFO("gamepad connected: " << SDL_GameControllerName(pad));
      Input::SetGamepadConnected(true);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = open_.find(e.cdevice.which);
      if (it == open_.end()) return true;
      SDL_GameControllerClose(it->second);
      open_.erase(it);
      QV_LOG_INFO("gamepad disconnected");
      // Input still reports a pad while another one remains open.
      Input::SetGamepadConnected(!open_.empty());
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      KeyCode k = PadKey(e.cbutton.button);
      if (k == KeyCode::None) return true;
      if (e.type == SDL_CONTROLLERBUTTONDOWN)
        Input::KeyDown(k);
      else
        Input::KeyUp(k);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      float v = float(e.caxis.value) / 32767.0f;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: Input::SetAxis(Axis::PadLeftX, v); break;
        // SDL's y grows downwards; ours grows up, as the world's does.
        case SDL_CONTROLLER_AXIS_LEFTY: Input::SetAxis(Axis::PadLeftY, -v); break;
        case SDL_CONTROLLER_AXIS_RIGHTX: Input::SetAxis(Axis::PadRightX, v); break;
        case SDL_CONTROLLER_AXIS_RIGHTY: Input::SetAxis(Axis::PadRightY, -v); break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
          // Triggers act as buttons, with hysteresis so a half-held trigger does not chatter.
          bool& held =
              e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? leftTrigger_ : rightTrigger_;
          KeyCode k = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? KeyCode::PadLeftTrigger
                                                                      : KeyCode::PadRightTrigger;
          // Between 0.4 and 0.6 nothing changes: a pull to 0.7 presses, easing back to 0.5 keeps
          // the key held, and 0.39 releases it.
          if (!held && v > 0.6f) Input::KeyDown(k), held = true;
          if (held && v < 0.4f) Input::KeyUp(k), held = false;
          break;
        }
        default: break;
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace qv
