#include "game/combat/key_aim.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input.h"

namespace qv::game {
namespace {

constexpr float kPi = 3.1415927f;

float MaxElevation(SideEnum side) { return side == SideEnum::LEFT ? 60.0f : 75.0f; }

bool Held(std::initializer_list<KeyCode> keys) {
  for (KeyCode k : keys)
    if (Input::GetKey(k)) return true;
  return false;
}

bool Pressed(std::initializer_list<KeyCode> keys) {
  for (KeyCode k : keys)
    if (Input::GetKeyDown(k)) return true;
  return false;
}

}  // namespace

KeyAim::Command KeyAim::Read(SideEnum side) {
  Command c;
  bool up = Held({KeyCode::UpArrow, KeyCode::W, KeyCode::PadUp});
  bool down = Held({KeyCode::DownArrow, KeyCode::S, KeyCode::PadDown});
  bool left = Held({KeyCode::LeftArrow, KeyCode::A, KeyCode::PadLeft});
  bool right = Held({KeyCode::RightArrow, KeyCode::D, KeyCode::PadRight});
  c.raise = float(up) - float(down);
  // Away from the target draws harder, as a finger pulling back does.
  float away = side == SideEnum::LEFT ? float(left) - float(right) : float(right) - float(left);
  c.draw = away;
  c.keys = c.raise != 0 || c.draw != 0;
  if (!c.keys) {
    c.raise = Input::GetAxis(Axis::PadLeftY);
    float x = Input::GetAxis(Axis::PadLeftX);
    c.draw = side == SideEnum::LEFT ? -x : x;
  }
  // Space stays the jump; Enter, the pad's A or its right trigger loose.
  c.loose = Pressed({KeyCode::Return, KeyCode::PadA, KeyCode::PadRightTrigger});
  return c;
}

void KeyAim::Update(const Command& c, float dt, SideEnum side) {
  float degrees = kFastDegrees, draw = kFastDraw;
  if (c.keys) {
    held_ = (c.raise != 0 || c.draw != 0) ? held_ + dt : 0;
    float t = std::clamp(held_ / kRampSeconds, 0.0f, 1.0f);
    degrees = kSlowDegrees + (kFastDegrees - kSlowDegrees) * t;
    draw = kSlowDraw + (kFastDraw - kSlowDraw) * t;
  } else {
    held_ = 0;  // a stick's deflection is its own fine control
  }
  Set(elevation_ + c.raise * degrees * dt, strength_ + c.draw * draw * dt, side);
}

void KeyAim::Set(float elevation, float strength, SideEnum side) {
  elevation_ = std::clamp(elevation, -MaxElevation(side), MaxElevation(side));
  strength_ = std::clamp(strength, 0.0f, 1.0f);
}

glm::vec2 KeyAim::Drag(SideEnum side) const {
  // The inverse of the drag rules: the first unit is slack, full strength at six.
  float length = 1.0f + 5.0f * strength_;
  // A fighter on the left pulls back toward −x; one on the right is mirrored.
  float d = side == SideEnum::LEFT ? elevation_ + 180.0f : -elevation_;
  float r = d * kPi / 180.0f;
  return {length * std::cos(r), length * std::sin(r)};
}

}  // namespace qv::game
