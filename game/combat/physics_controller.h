#pragma once
// PhysicsController: switches every 2D rigid body of a fighter between animated
// (kinematic) and free (dynamic). It sits on the fighter object, not on its
// platform, so that only the figure collapses.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
class Animator;
}

namespace qv::game {

class PhysicsController : public Component {
  QV_COMPONENT(PhysicsController)

 public:
  Handle<Animator> amtr;

  /// Remembers the animator and makes every body below kinematic.
  void Awake() override;

  /// The animator stops and every body below turns dynamic: a rag doll.
  void EnablePhysic();
  void DisablePhysic();
  /// The body on `t` (if any) and on every descendant, depth first, becomes
  /// dynamic when `isOn`, kinematic otherwise.
  static void RecursePhysics(Transform* t, bool isOn);
};

}  // namespace qv::game
