#pragma once

#include "engine/physics/collider2d.h"

namespace qv {

/// Circle; its radius grows with the larger of the object's x and y scale.
class CircleCollider2D : public Collider2D {
  QV_COMPONENT(CircleCollider2D)

 public:
  void Reflect(Reflector& r) override;
  void BuildShapes(const ShapeMap& map, ShapeSink& out) const override;

  float radius() const { return radius_; }
  void SetRadius(float value);

 private:
  float radius_ = 0.5f;
};

}  // namespace qv
