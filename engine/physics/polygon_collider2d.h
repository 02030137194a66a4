#pragma once

#include <vector>

#include "engine/physics/collider2d.h"

namespace qv {

/// Convex polygon, points in order around it in the object's local space.
/// Box2D takes at most 8 points per shape, so longer outlines are split into
/// a fan of convex pieces. Fewer than 3 points give no shape.
class PolygonCollider2D : public Collider2D {
  QV_COMPONENT(PolygonCollider2D)

 public:
  void Reflect(Reflector& r) override;
  void BuildShapes(const ShapeMap& map, ShapeSink& out) const override;

  const std::vector<glm::vec2>& points() const { return points_; }
  void SetPoints(std::vector<glm::vec2> value);

 private:
  std::vector<glm::vec2> points_;
};

}  // namespace qv
