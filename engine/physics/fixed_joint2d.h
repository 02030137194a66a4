#pragma once

#include "engine/physics/joint2d.h"

namespace qv {

/// Holds the two bodies at their relative pose when it is built (a Box2D weld joint).
class FixedJoint2D : public Joint2D {
  QV_COMPONENT(FixedJoint2D)

 public:
  void Reflect(Reflector& r) override;

  /// Angular spring: 0 Hz (the default) is rigid.
  float frequency() const { return frequency_; }
  void SetFrequency(float hz);
  float dampingRatio() const { return dampingRatio_; }
  void SetDampingRatio(float value);

 protected:
  b2Joint* CreateJoint(b2World& world, const BuildInfo& info) override;

 private:
  float frequency_ = 0.0f;
  float dampingRatio_ = 0.0f;
};

}  // namespace qv
