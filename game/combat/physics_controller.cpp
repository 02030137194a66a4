/*
 * Turns a figure from an animated puppet into a falling rag doll and back, by walking its
 * transform tree and setting the type of each body found. Awake leaves it kinematic.
 */
#include "game/combat/physics_controller.h"

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/physics/rigidbody2d.h"

namespace qv::game {

QV_REGISTER_COMPONENT(PhysicsController)

void PhysicsController::Awake() {
  amtr = GetComponent<Animator>();
  RecursePhysics(transform(), false);
}

void PhysicsController::EnablePhysic() {
  // Stopped first, so that it no longer poses parts that physics moves.
  if (Animator* a = amtr.Get()) a->SetEnabled(false);
  RecursePhysics(transform(), true);
}

// Leaves the animator as it is.
void PhysicsController::DisablePhysic() { RecursePhysics(transform(), false); }

void PhysicsController::RecursePhysics(Transform* t, bool isOn) {
  if (!t) return;
  if (auto* body = t->gameObject()->GetComponent<Rigidbody2D>())
    body->SetBodyType(isOn ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic);
  for (Transform* child : t->children()) RecursePhysics(child, isOn);
}

}  // namespace qv::game
