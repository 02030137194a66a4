/*
 * Keeps the fields shared by the joints and manages the life of the Box2D joint behind them.
 * OnEnable() registers with the PhysicsSystem; OnDisable() and the destructor take the joint out.
 * The setters here store a value and call Invalidate(), which has the system destroy the live
 * joint and marks it for building, and a derived CreateJoint() then supplies the new one. The
 * reaction readings are zero while no joint exists.
 */
#include "engine/physics/joint2d.h"

#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/physics/frame2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"

namespace qv {

Joint2D::~Joint2D() {
  if (system_) system_->RemoveJoint(this);
}

void Joint2D::Reflect(Reflector& r) {
  r.Field("connectedBody", connectedBody_);
  r.Field("anchor", anchor_);
  r.Field("connectedAnchor", connectedAnchor_);
  r.Field("autoConfigureConnectedAnchor", autoConfigure_);
  r.Field("enableCollision", enableCollision_);
  // JSON has no infinity: an unbreakable joint writes no limit.
  if (r.IsLoading() || std::isfinite(breakForce_)) r.Field("breakForce", breakForce_);
  // Tested apart from the force, so a joint with a finite force limit and infinite torque writes
  // only breakForce.
  if (r.IsLoading() || std::isfinite(breakTorque_)) r.Field("breakTorque", breakTorque_);
  // Loading bypasses the setters, so a joint built from the old values is dropped here.
  if (r.IsLoading()) Invalidate();
}

void Joint2D::OnEnable() {
  if (World* w = world()) w->GetSystem<PhysicsSystem>().AddJoint(this);
}

void Joint2D::OnDisable() {
  if (system_) system_->RemoveJoint(this);
}

void Joint2D::Invalidate() {
  if (!system_) return;
  system_->DestroyJointOf(this);
  // This only sets a mark, so several field changes before the next step cost one build.
  needsBuild_ = true;
}

void Joint2D::SetConnectedBody(Rigidbody2D* body) {
  connectedBody_ = body;
  Invalidate();
}

void Joint2D::SetAnchor(glm::vec2 value) {
  anchor_ = value;
  Invalidate();
}

void Joint2D::SetConnectedAnchor(glm::vec2 value) {
  connectedAnchor_ = value;
  Invalidate();
}

void Joint2D::SetAutoConfigureConnectedAnchor(bool value) {
  autoConfigure_ = value;
  Invalidate();
}

void Joint2D::SetEnableCollision(bool value) {
  enableCollision_ = value;
  Invalidate();
}

Rigidbody2D* Joint2D::connectedBody() const { return connectedBody_.Get(); }

Rigidbody2D* Joint2D::attachedRigidbody() const { return GetComponent<Rigidbody2D>(); }

glm::vec2 Joint2D::reactionForce() const {
  if (!joint_ || !system_) return glm::vec2(0.0f);
  // Box2D keeps the impulse of a step and multiplies it by the inverse step time to get a force:
  // 0.5 N·s over 0.02 s is 25 N.
  return ToGlm(joint_->GetReactionForce(1.0f / system_->lastDt_));
}

float Joint2D::reactionTorque() const {
  if (!joint_ || !system_) return 0.0f;
  return joint_->GetReactionTorque(1.0f / system_->lastDt_);
}

}  // namespace qv
