/*
 * Emits the box as one polygon, its corners taken from the offset and half the size and mapped one
 * by one.
 */
#include "engine/physics/box_collider2d.h"

#include "engine/core/registry.h"

namespace qv {

void BoxCollider2D::Reflect(Reflector& r) {
  r.Field("size", size_);
  Collider2D::Reflect(r);
}

void BoxCollider2D::SetSize(glm::vec2 value) {
  size_ = value;
  Rebuild();
}

void BoxCollider2D::BuildShapes(const ShapeMap& map, ShapeSink& out) const {
  // A negative size counts as positive: (-2, 1) gives half extents (1, 0.5).
  glm::vec2 h = glm::abs(size_) * 0.5f;
  glm::vec2 o = offset();
  glm::vec2 corners[4] = {map(o + glm::vec2(-h.x, -h.y)), map(o + glm::vec2(h.x, -h.y)),
                          map(o + glm::vec2(h.x, h.y)), map(o + glm::vec2(-h.x, h.y))};
  out.Polygon(corners, 4);
}

QV_REGISTER_COMPONENT(BoxCollider2D)

}  // namespace qv
