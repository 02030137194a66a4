/*
 * Builds a Box2D weld joint from the prepared bodies and anchors, with an optional angular spring.
 * The spring values are passed in only at creation, so a setter drops the live joint to have it
 * built again.
 */
#include "engine/physics/fixed_joint2d.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/registry.h"
#include "engine/physics/frame2d.h"

namespace qv {

void FixedJoint2D::Reflect(Reflector& r) {
  r.Field("frequency", frequency_);
  r.Field("dampingRatio", dampingRatio_);
  Joint2D::Reflect(r);
}

void FixedJoint2D::SetFrequency(float hz) {
  frequency_ = hz;
  Invalidate();
}

void FixedJoint2D::SetDampingRatio(float value) {
  dampingRatio_ = value;
  Invalidate();
}

b2Joint* FixedJoint2D::CreateJoint(b2World& world, const BuildInfo& info) {
  b2WeldJointDef d;
  d.bodyA = info.bodyA;
  d.bodyB = info.bodyB;
  d.localAnchorA = ToB2(info.localAnchorA);
  d.localAnchorB = ToB2(info.localAnchorB);
  d.referenceAngle = info.referenceAngle;
  d.collideConnected = enableCollision();
  // A zero, negative or non-finite frequency leaves stiffness and damping at their default 0,
  // which Box2D treats as a rigid weld. b2AngularStiffness takes the bodies' inertia into account,
  // so both bodies are needed here.
  if (std::isfinite(frequency_) && frequency_ > 0)
    b2AngularStiffness(d.stiffness, d.damping, frequency_,
                       std::isfinite(dampingRatio_) ? std::max(0.0f, dampingRatio_) : 0.0f,
                       info.bodyA, info.bodyB);
  return world.CreateJoint(&d);
}

QV_REGISTER_COMPONENT(FixedJoint2D)

}  // namespace qv
