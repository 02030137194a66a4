#pragma once
// EnemyRagdoll: the computer's fighter. It plays by the hero's draw rules on
// its own timer: it starts a draw at its own position, pulls the draw's end
// toward a point behind it (away from the hero, turned by a random offset, at
// a random length) at its aim speed, and looses when the end arrives. Its
// skill is its enemy row: health, head multiplier, pause, aim speed and force.

#include "game/combat/ragdoll.h"

namespace qv::game {

class EnemyRow;

class EnemyRagdoll : public Ragdoll {
  QV_COMPONENT(EnemyRagdoll)

 public:
  /// While no hero stands on the field a draw has no target: it is tried again this much later.
  static constexpr float kNoHeroRetry = 1.0f;

  const EnemyRow* Data = nullptr;

  /// Takes its row's values and waits its full pause before the first draw.
  void Appear() override;
  /// Starts the next draw.
  void AimStart();
  void Aiming() override;
  void AddPhysArrow() override;
  void Die() override;

  /// The slow and freeze count-down.
  void Update() override;
  /// The draw's progress, after the engine's own per-frame step.
  void LateUpdate() override;

 private:
  void AimStartLater(float seconds);
};

}  // namespace qv::game
