#pragma once
// Input state for one frame: the pointer (mouse button 0 or the first touch),
// keys and typed text. The platform layer or the headless driver feeds it
// before each frame; game code reads it through the statics.

#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qv {

enum class KeyCode {
  None,
  Space,
  Return,
  Escape,
  Backspace,
  Tab,
  LeftControl,
  RightControl,
  LeftShift,
  RightShift,
  LeftAlt,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  Delete,
  Home,
  End,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  // Gamepad buttons, read as keys (SDL's GameController names). PadB also
  // presses Escape: it is the back button everywhere.
  PadA,
  PadB,
  PadX,
  PadY,
  PadUp,
  PadDown,
  PadLeft,
  PadRight,
  PadStart,
  PadBack,
  PadLeftShoulder,
  PadRightShoulder,
  PadLeftTrigger,
  PadRightTrigger,
};

/// Gamepad axes, −1…1 (triggers 0…1), a small dead zone already taken out.
enum class Axis { PadLeftX, PadLeftY, PadRightX, PadRightY, Count };

/// Key by name as scripts write it ("Space", "LeftControl", "A", "Escape", "PadA"); None if unknown.
KeyCode KeyFromName(std::string_view name);
/// Axis by name ("PadLeftX"…); Count if unknown.
Axis AxisFromName(std::string_view name);

class Input {
 public:
  // Pointer 0: mouse button 0 or the first touch. Screen pixels, origin bottom-left.
  static bool GetMouseButtonDown(int button = 0);
  static bool GetMouseButton(int button = 0);
  static bool GetMouseButtonUp(int button = 0);
  static glm::vec2 mousePosition();
  static bool GetKeyDown(KeyCode key);
  static bool GetKey(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  /// UTF-8 text typed this frame.
  static const std::string& inputString();
  /// A gamepad axis as it stands this frame (0 without a gamepad).
  static float GetAxis(Axis axis);
  /// Any gamepad is connected (or a script drives a virtual one).
  static bool gamepadConnected();

  // Feeding (platform layer, headless driver). Events of a frame take effect
  // at the next BeginFrame and stay visible for that frame.
  static void PointerDown(glm::vec2 screen);
  static void PointerMove(glm::vec2 screen);
  static void PointerUp(glm::vec2 screen);
  static void KeyDown(KeyCode key);
  static void KeyUp(KeyCode key);
  static void TypeText(std::string_view utf8);
  /// Raw axis value; the dead zone is applied here so every source behaves alike.
  static void SetAxis(Axis axis, float value);
  static void SetGamepadConnected(bool connected);
  /// Latches the queued events as this frame's state (the World calls it).
  static void BeginFrame();
  /// Forgets all state (new world, tests).
  static void Reset();
};

}  // namespace qv
