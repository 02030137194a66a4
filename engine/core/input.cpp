/*
 * Turns queued pointer, key and text events into the per-frame state that game code polls. The
 * feeding calls append to queues in one static InputState; BeginFrame then replays them in order
 * over the held state, works out that frame's down and up edges and empties the queues. Axis
 * values and the gamepad flag bypass the queues and show at once. The state has no lock, so
 * feeding, BeginFrame and the getters belong on one thread.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qv {
namespace {

struct PointerEvent {
  enum Kind { Down, Move, Up } kind;
  glm::vec2 pos;
};

struct InputState {
  // This frame.
  bool down = false, held = false, up = false;
  glm::vec2 pos{0, 0};
  std::unordered_set<int> keysDown, keysHeld, keysUp;
  std::string text;
  std::array<float, size_t(Axis::Count)> axes{};
  bool gamepad = false;
  // Queued for the next frame.
  std::vector<PointerEvent> pointerQueue;
  std::vector<std::pair<int, bool>> keyQueue;
  std::string textQueue;
};

InputState& S() {
  static InputState s;
  return s;
}

}  // namespace

// The exact, case-sensitive table wins, then come the patterns below. Their arithmetic needs A to
// Z, Alpha0 to Alpha9 and F1 to F12 to stay contiguous in KeyCode.
KeyCode KeyFromName(std::string_view n) {
  static const std::array<std::pair<std::string_view, KeyCode>, 36> named = {{
      {"Space", KeyCode::Space},
      {"Return", KeyCode::Return},
      {"Enter", KeyCode::Return},
      {"Escape", KeyCode::Escape},
      {"Backspace", KeyCode::Backspace},
      {"Tab", KeyCode::Tab},
      {"LeftControl", KeyCode::LeftControl},
      {"RightControl", KeyCode::RightControl},
      {"LeftShift", KeyCode::LeftShift},
      {"RightShift", KeyCode::RightShift},
      {"LeftAlt", KeyCode::LeftAlt},
      {"UpArrow", KeyCode::UpArrow},
      {"DownArrow", KeyCode::DownArrow},
      {"LeftArrow", KeyCode::LeftArrow},
      {"RightArrow", KeyCode::RightArrow},
      {"Delete", KeyCode::Delete},
      {"Home", KeyCode::Home},
      {"End", KeyCode::End},
      {"Up", KeyCode::UpArrow},
      {"Down", KeyCode::DownArrow},
      {"Left", KeyCode::LeftArrow},
      {"Right", KeyCode::RightArrow},
      {"PadA", KeyCode::PadA},
      {"PadB", KeyCode::PadB},
      {"PadX", KeyCode::PadX},
      {"PadY", KeyCode::PadY},
      {"PadUp", KeyCode::PadUp},
      {"PadDown", KeyCode::PadDown},
      {"PadLeft", KeyCode::PadLeft},
      {"PadRight", KeyCode::PadRight},
      {"PadStart", KeyCode::PadStart},
      {"PadBack", KeyCode::PadBack},
      {"PadLeftShoulder", KeyCode::PadLeftShoulder},
      {"PadRightShoulder", KeyCode::PadRightShoulder},
      {"PadLeftTrigger", KeyCode::PadLeftTrigger},
      {"PadRightTrigger", KeyCode::PadRightTrigger},
  }};
  for (auto& [name, key] : named)
    if (name == n) return key;
  if (n.size() == 1) {
    char c = n[0];
    // Single letters match in either case; a lone "F" is settled here too, before the function-key
    // branch.
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return KeyCode(int(KeyCode::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return KeyCode(int(KeyCode::Alpha0) + (c - '0'));
  }
  if (n.size() == 6 && n.substr(0, 5) == "Alpha" && n[5] >= '0' && n[5] <= '9')
    return KeyCode(int(KeyCode::Alpha0) + (n[5] - '0'));
  // "F12" reads as 1 * 10 + 2 = 12 and gives F1 + 11; "F0" and "F13" fall through to None.
  if (n.size() >= 2 && n[0] == 'F') {
    int f = 0;
    for (char c : n.substr(1)) {
      if (c < '0' || c > '9') return KeyCode::None;
      f = f * 10 + (c - '0');
    }
    if (f >= 1 && f <= 12) return KeyCode(int(KeyCode::F1) + f - 1);
  }
  return KeyCode::None;
}

Axis AxisFromName(std::string_view n) {
  static const std::array<std::pair<std::string_view, Axis>, 4> named = {{
      {"PadLeftX", Axis::PadLeftX},
      {"PadLeftY", Axis::PadLeftY},
      {"PadRightX", Axis::PadRightX},
      {"PadRightY", Axis::PadRightY},
  }};
  for (auto& [name, axis] : named)
    if (name == n) return axis;
  // Count doubles as "not found": GetAxis reads it as 0 and SetAxis ignores it.
  return Axis::Count;
}

bool Input::GetMouseButtonDown(int b) { return b == 0 && S().down; }
bool Input::GetMouseButton(int b) { return b == 0 && S().held; }
bool Input::GetMouseButtonUp(int b) { return b == 0 && S().up; }
glm::vec2 Input::mousePosition() { return S().pos; }
bool Input::GetKeyDown(KeyCode k) { return S().keysDown.count(int(k)) > 0; }
bool Input::GetKey(KeyCode k) { return S().keysHeld.count(int(k)) > 0; }
bool Input::GetKeyUp(KeyCode k) { return S().keysUp.count(int(k)) > 0; }
const std::string& Input::inputString() { return S().text; }

void Input::PointerDown(glm::vec2 p) { S().pointerQueue.push_back({PointerEvent::Down, p}); }
void Input::PointerMove(glm::vec2 p) { S().pointerQueue.push_back({PointerEvent::Move, p}); }
void Input::PointerUp(glm::vec2 p) { S().pointerQueue.push_back({PointerEvent::Up, p}); }
void Input::KeyDown(KeyCode k) {
  S().keyQueue.push_back({int(k), true});
  // Escape is queued as a key of its own and so gets its own edges. KeyUp mirrors this, or Escape
  // would stay held.
  if (k == KeyCode::PadB) S().keyQueue.push_back({int(KeyCode::Escape), true});
}
void Input::KeyUp(KeyCode k) {
  S().keyQueue.push_back({int(k), false});
  if (k == KeyCode::PadB) S().keyQueue.push_back({int(KeyCode::Escape), false});
}
float Input::GetAxis(Axis a) { return a < Axis::Count ? S().axes[size_t(a)] : 0.0f; }
bool Input::gamepadConnected() { return S().gamepad; }
void Input::SetAxis(Axis a, float v) {
  if (a >= Axis::Count) return;
  // Sticks rest a little off centre; without the dead zone an idle pad would aim.
  constexpr float kDeadZone = 0.2f;
  v = std::clamp(v, -1.0f, 1.0f);
  float m = std::abs(v);
  // Rescales what lies beyond the dead zone, so the output grows from 0 at its edge instead of
  // jumping to 0.2: 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, -0.6 gives -0.5, and 1 stays 1.
  S().axes[size_t(a)] = m < kDeadZone ? 0.0f : std::copysign((m - kDeadZone) / (1 - kDeadZone), v);
}
void Input::SetGamepadConnected(bool c) {
  S().gamepad = c;
  // Axes keep their last value between frames, so a pad unplugged in mid-push would otherwise go
  // on pushing.
  if (!c) S().axes.fill(0.0f);
}
void Input::TypeText(std::string_view t) { S().textQueue += t; }

void Input::BeginFrame() {
  auto& s = S();
  // Edges last one frame; held and pos carry over.
  s.down = s.up = false;
  s.keysDown.clear();
  s.keysUp.clear();
  // A press and a release queued for the same frame both show: down and up
  // in one frame, as a quick tap does on a phone.
  for (const auto& e : s.pointerQueue) {
    s.pos = e.pos;
    // A Down while held, or an Up while not held, changes only the position and makes no edge.
    if (e.kind == PointerEvent::Down && !s.held) {
      s.down = true;
      s.held = true;
    } else if (e.kind == PointerEvent::Up && s.held) {
      s.up = true;
      s.held = false;
    }
  }
  s.pointerQueue.clear();
  for (auto [k, pressed] : s.keyQueue) {
    // Repeated presses of a held key add no new edge. A press and release in one frame leave the
    // key in keysDown and keysUp but not in keysHeld.
    if (pressed && !s.keysHeld.count(k)) {
      s.keysDown.insert(k);
      s.keysHeld.insert(k);
    } else if (!pressed && s.keysHeld.count(k)) {
      s.keysUp.insert(k);
      s.keysHeld.erase(k);
    }
  }
  s.keyQueue.clear();
  s.text = std::move(s.textQueue);
  // A moved-from string has unspecified contents, so it is emptied explicitly.
  s.textQueue.clear();
}

// Events still queued, the axes and the gamepad flag go too, not just the latched state.
void Input::Reset() { S() = InputState{}; }

}  // namespace qv
