/*
 * Holds an outline of points and, when shapes are built, passes it to the sink as one polygon.
 */
#include "engine/physics/polygon_collider2d.h"

#include "engine/core/registry.h"

namespace qv {

void PolygonCollider2D::Reflect(Reflector& r) {
  r.Field("points", points_);
  Collider2D::Reflect(r);
}

void PolygonCollider2D::SetPoints(std::vector<glm::vec2> value) {
  points_ = std::move(value);
  Rebuild();
}

void PolygonCollider2D::BuildShapes(const ShapeMap& map, ShapeSink& out) const {
  std::vector<glm::vec2> mapped;
  mapped.reserve(points_.size());
  // The offset is added before mapping, so the map transforms it too.
  for (glm::vec2 p : points_) mapped.push_back(map(p + offset()));
  out.Polygon(mapped.data(), int(mapped.size()));
}

QV_REGISTER_COMPONENT(PolygonCollider2D)

}  // namespace qv
