#pragma once
// HitFeedback: what a hit looks and sounds like beyond the rules: the damage rising from
// the wound in the number art, "爆头！" and its own crack on a head hit, a short camera
// punch on a kill, and an ice burst with the freeze sound when a fighter freezes. None of
// it touches the time scale, which pause, the result screens and the duel's timing own.

#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace qv::game {

class Ragdoll;

class HitFeedback {
 public:
  /// A hit that took `damage` off `fighter` at `at` (world), in the head or not, and
  /// whether it killed.
  static void OnHurt(Ragdoll& fighter, glm::vec3 at, int damage, bool head, bool killed);
  /// `fighter` has just frozen.
  static void OnFrozen(Ragdoll& fighter);

  static constexpr float kRise = 1.2f;       // units the number climbs
  static constexpr float kLife = 0.9f;       // seconds it shows
  static constexpr float kPunch = 0.35f;     // units the camera is knocked on a kill
  static constexpr float kPunchTime = 0.3f;  // seconds the knock settles in
};

/// Climbs kRise over its life while fading, then removes its object. Game time, so a
/// pause holds it.
class FloatUp : public Component {
  QV_COMPONENT(FloatUp)

 public:
  float rise = HitFeedback::kRise;
  float life = HitFeedback::kLife;
  void Update() override;

 private:
  float age_ = 0;
  glm::vec3 start_{0.0f};
  bool started_ = false;
};

/// A decaying knock of the camera it sits on, back to where it was. Real time, so it
/// ends even under a pause that comes right after the kill.
class CameraPunch : public Component {
  QV_COMPONENT(CameraPunch)

 public:
  /// Knocks the camera `strength` units along `direction` (x, y); a new knock while one
  /// runs starts from the resting place again.
  void Punch(glm::vec3 direction, float strength);
  void LateUpdate() override;
  bool Running() const { return left_ > 0; }

 private:
  glm::vec3 rest_{0.0f};
  glm::vec3 knock_{0.0f};
  float left_ = 0;
};

}  // namespace qv::game
