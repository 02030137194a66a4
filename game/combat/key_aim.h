#pragma once
// KeyAim: aiming without a pointer. Keys (arrows, W/S and A/D), a gamepad's
// d-pad or left stick turn the aim and change the draw; the result is a drag
// vector, so the hero draws exactly as if a finger had pulled that far — the
// drag's strength and angle rules stay the single source of what a shot is.
//
// Up raises the aim, down lowers it; pulling away from the target (left for a
// fighter on the left, right for one on the right) draws harder. Held keys
// start slow for fine adjustment and speed up the longer they are held.

#include <glm/vec2.hpp>

#include "game/combat/side_enum.h"

namespace qv::game {

class KeyAim {
 public:
  /// What the player asks for this frame: −1…1 on each axis, and whether to loose.
  struct Command {
    float raise = 0;    // + aims higher
    float draw = 0;     // + draws harder
    bool keys = false;  // raise/draw come from keys (accelerated), not a stick
    bool loose = false;
    bool any() const { return raise != 0 || draw != 0 || loose; }
  };

  static constexpr float kSlowDegrees = 30, kFastDegrees = 120;  // per second
  static constexpr float kSlowDraw = 0.3f, kFastDraw = 1.2f;     // strength per second
  static constexpr float kRampSeconds = 0.8f;

  /// Reads the keys and the gamepad for a fighter on `side`.
  static Command Read(SideEnum side);

  /// Applies a frame's command; the aim holds its last value between draws.
  void Update(const Command& c, float dt, SideEnum side);
  /// Back to the slow speed (a new draw, keys released).
  void ResetRamp() { held_ = 0; }

  /// Degrees above the horizontal toward the target, within the side's arm range.
  float elevation() const { return elevation_; }
  /// 0…1, as a drag's strength.
  float strength() const { return strength_; }
  void Set(float elevation, float strength, SideEnum side);

  /// The drag that gives this aim: DrawStrength and ClampAim of it return the
  /// strength and arm angle.
  glm::vec2 Drag(SideEnum side) const;

 private:
  float elevation_ = 20;
  float strength_ = 0.6f;
  float held_ = 0;
};

}  // namespace qv::game
