#pragma once

#include "engine/physics/joint2d.h"

namespace qv {

/// Angle range of a hinge, degrees, relative to the pose when the joint was built.
struct JointAngleLimits2D {
  float min = 0;
  float max = 359;
};

struct JointMotor2D {
  float motorSpeed = 0;          ///< degrees per second
  float maxMotorTorque = 10000;  ///< N·m
};

template <class T, class Enable>
struct FieldCodec;
template <>
struct FieldCodec<JointAngleLimits2D, void>;
template <>
struct FieldCodec<JointMotor2D, void>;

/// Lets the two bodies turn about the anchor (a Box2D revolute joint), for rag dolls.
///
/// The joint angle is how far this body has turned relative to the connected
/// one since the joint was built, counter-clockwise positive in this object's
/// own drawing: on a mirrored object (negative world x scale) limits and motor
/// are mirrored too, so one rag doll asset works facing either way.
class HingeJoint2D : public Joint2D {
  QV_COMPONENT(HingeJoint2D)

 public:
  void Reflect(Reflector& r) override;

  bool useLimits() const { return useLimits_; }
  void SetUseLimits(bool value);
  JointAngleLimits2D limits() const { return limits_; }
  void SetLimits(JointAngleLimits2D value);
  bool useMotor() const { return useMotor_; }
  void SetUseMotor(bool value);
  JointMotor2D motor() const { return motor_; }
  void SetMotor(JointMotor2D value);

  /// Current joint angle, degrees (0 while not connected).
  float jointAngle() const;
  /// Degrees per second.
  float jointSpeed() const;

 protected:
  b2Joint* CreateJoint(b2World& world, const BuildInfo& info) override;

 private:
  void ApplyLimitsAndMotor();

  bool useLimits_ = false;
  JointAngleLimits2D limits_;
  bool useMotor_ = false;
  JointMotor2D motor_;
};

}  // namespace qv
