/*
 * Turns a radius and the inherited offset into a single body-space circle, and asks for a rebuild
 * when the radius is set.
 */
#include "engine/physics/circle_collider2d.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"

namespace qv {

void CircleCollider2D::Reflect(Reflector& r) {
  r.Field("radius", radius_);
  // The base call asks for a rebuild when loading, so the radius is read before it.
  Collider2D::Reflect(r);
}

void CircleCollider2D::SetRadius(float value) {
  radius_ = value;
  Rebuild();
}

void CircleCollider2D::BuildShapes(const ShapeMap& map, ShapeSink& out) const {
  // A negative radius counts by its size. Radius 0.5 under scale (2, 3) gives 1.5.
  out.Circle(map(offset()), std::abs(radius_) * std::max(map.ScaleX(), map.ScaleY()));
}

QV_REGISTER_COMPONENT(CircleCollider2D)

}  // namespace qv
