#pragma once
// Gamepads through SDL's GameController API: opened as they are plugged in,
// closed as they go, their buttons and axes fed to Input under the Pad names.

#include <map>

union SDL_Event;
struct _SDL_GameController;

namespace qv {

class Gamepads {
 public:
  /// Starts SDL's game-controller subsystem; false (and a log line) when it cannot.
  bool Init();
  void Shutdown();
  /// Takes the controller events; false for any other event.
  bool Handle(const SDL_Event& e);

 private:
  std::map<int, _SDL_GameController*> open_;  // by joystick instance id
  bool leftTrigger_ = false, rightTrigger_ = false;
  bool initialized_ = false;
};

}  // namespace qv
