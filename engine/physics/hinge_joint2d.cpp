/*
 * Builds a Box2D revolute joint and converts between degrees as the object is drawn and Box2D's
 * radians. Setters store a value and push it to the live joint through ApplyLimitsAndMotor(), so
 * changing a limit or motor needs no rebuild. While there is no joint the values wait for
 * CreateJoint(), which uses the same conversion helpers. Mirroring changes signs on the way in and
 * again on the way out, so the angle read back is in the same sense as the limits.
 */
#include "engine/physics/hinge_joint2d.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/registry.h"
#include "engine/physics/frame2d.h"

namespace qv {

// Stores the limits as an object in degrees. A missing key keeps its current value, so {"min":
// -30} on default limits gives -30 to 359.
template <>
struct FieldCodec<JointAngleLimits2D, void> {
  static nlohmann::json Save(const JointAngleLimits2D& v, Reflector&) {
    return {{"min", v.min}, {"max", v.max}};
  }
  static bool Load(const nlohmann::json& j, JointAngleLimits2D& v, Reflector&, std::string& e) {
    if (!j.is_object()) return e = "expected {\"min\": degrees, \"max\": degrees}", false;
    // Edits go to a copy, so a bad max after a good min leaves v unchanged.
    JointAngleLimits2D out = v;
    for (auto [key, field] : {std::pair{"min", &out.min}, std::pair{"max", &out.max}}) {
      auto it = j.find(key);
      if (it == j.end()) continue;
      if (!it->is_number()) return e = std::string(key) + ": expected a number", false;
      *field = it->get<float>();
    }
    v = out;
    return true;
  }
};

// Follows the same scheme as the limits: missing keys keep their values, and one entry that is not
// a number rejects the whole object.
template <>
struct FieldCodec<JointMotor2D, void> {
  static nlohmann::json Save(const JointMotor2D& v, Reflector&) {
    return {{"motorSpeed", v.motorSpeed}, {"maxMotorTorque", v.maxMotorTorque}};
  }
  static bool Load(const nlohmann::json& j, JointMotor2D& v, Reflector&, std::string& e) {
    if (!j.is_object()) return e = "expected {\"motorSpeed\": ..., \"maxMotorTorque\": ...}", false;
    JointMotor2D out = v;
    for (auto [key, field] : {std::pair{"motorSpeed", &out.motorSpeed},
                              std::pair{"maxMotorTorque", &out.maxMotorTorque}}) {
      auto it = j.find(key);
      if (it == j.end()) continue;
      if (!it->is_number()) return e = std::string(key) + ": expected a number", false;
      *field = it->get<float>();
    }
    v = out;
    return true;
  }
};

namespace {

// Limits in Box2D's terms (radians, lower ≤ upper, mirrored objects turned round).
std::pair<float, float> B2Limits(JointAngleLimits2D l, bool mirrored) {
  // An infinite or NaN limit counts as 0 degrees, not as an open end. Free turning is chosen with
  // useLimits.
  float lo = std::isfinite(l.min) ? glm::radians(l.min) : 0.0f;
  float hi = std::isfinite(l.max) ? glm::radians(l.max) : 0.0f;
  // Mirroring swaps the two ends as well as their signs: -10 to 80 degrees becomes -80 to 10.
  if (mirrored) {
    float t = -lo;
    lo = -hi;
    hi = t;
  }
  // Box2D asserts that lower is not above upper, so limits given in reverse are put in order.
  if (lo > hi) std::swap(lo, hi);
  return {lo, hi};
}

float B2MotorSpeed(JointMotor2D m, bool mirrored) {
  // 90 degrees per second becomes about 1.571 radians per second, or -1.571 when mirrored.
  float s = std::isfinite(m.motorSpeed) ? glm::radians(m.motorSpeed) : 0.0f;
  return mirrored ? -s : s;
}

float B2MaxTorque(JointMotor2D m) {
  // A negative or non-finite torque becomes 0, which leaves an enabled motor with nothing to turn
  // the joint with.
  return std::isfinite(m.maxMotorTorque) ? std::max(0.0f, m.maxMotorTorque) : 0.0f;
}

}  // namespace

void HingeJoint2D::Reflect(Reflector& r) {
  r.Field("useLimits", useLimits_);
  r.Field("limits", limits_);
  r.Field("useMotor", useMotor_);
  r.Field("motor", motor_);
  Joint2D::Reflect(r);
}

void HingeJoint2D::SetUseLimits(bool value) {
  useLimits_ = value;
  ApplyLimitsAndMotor();
}

void HingeJoint2D::SetLimits(JointAngleLimits2D value) {
  limits_ = value;
  ApplyLimitsAndMotor();
}

void HingeJoint2D::SetUseMotor(bool value) {
  useMotor_ = value;
  ApplyLimitsAndMotor();
}

void HingeJoint2D::SetMotor(JointMotor2D value) {
  motor_ = value;
  ApplyLimitsAndMotor();
}

void HingeJoint2D::ApplyLimitsAndMotor() {
  // The static cast relies on CreateJoint() making a revolute joint; an override that made another
  // type would break it here and in the two readings below.
  auto* j = static_cast<b2RevoluteJoint*>(joint());
  if (!j) return;
  auto [lo, hi] = B2Limits(limits_, mirrored());
  j->SetLimits(lo, hi);
  j->EnableLimit(useLimits_);
  j->SetMotorSpeed(B2MotorSpeed(motor_, mirrored()));
  j->SetMaxMotorTorque(B2MaxTorque(motor_));
  j->EnableMotor(useMotor_);
}

float HingeJoint2D::jointAngle() const {
  auto* j = static_cast<const b2RevoluteJoint*>(joint());
  if (!j) return 0.0f;
  float a = glm::degrees(j->GetJointAngle());
  // Undoes the sign change made for Box2D: a raw -30 degrees on a mirrored object reads as 30.
  return mirrored() ? -a : a;
}

float HingeJoint2D::jointSpeed() const {
  auto* j = static_cast<const b2RevoluteJoint*>(joint());
  if (!j) return 0.0f;
  float s = glm::degrees(j->GetJointSpeed());
  return mirrored() ? -s : s;
}

b2Joint* HingeJoint2D::CreateJoint(b2World& world, const BuildInfo& info) {
  b2RevoluteJointDef d;
  d.bodyA = info.bodyA;
  // Box2D measures the angle of B relative to A. With the own body as B, its counter-clockwise
  // turn counts as positive before any mirroring.
  d.bodyB = info.bodyB;
  d.localAnchorA = ToB2(info.localAnchorA);
  d.localAnchorB = ToB2(info.localAnchorB);
  d.referenceAngle = info.referenceAngle;
  d.collideConnected = enableCollision();
  // Limits and motor go into the definition, so they hold from the joint's first step.
  auto [lo, hi] = B2Limits(limits_, info.mirrored);
  d.enableLimit = useLimits_;
  d.lowerAngle = lo;
  d.upperAngle = hi;
  d.enableMotor = useMotor_;
  d.motorSpeed = B2MotorSpeed(motor_, info.mirrored);
  d.maxMotorTorque = B2MaxTorque(motor_);
  return world.CreateJoint(&d);
}

QV_REGISTER_COMPONENT(HingeJoint2D)

}  // namespace qv
