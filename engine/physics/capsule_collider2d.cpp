/*
 * Builds a capsule as two end circles joined by a box, or as one circle when the chosen direction
 * leaves no straight part. Both setters store their value and then call Rebuild, while BuildShapes
 * derives everything from the current size, direction and offset on each call.
 */
#include "engine/physics/capsule_collider2d.h"

#include <cmath>

#include "engine/core/registry.h"
#include "engine/physics/enum_field_codec.h"

namespace qv {
namespace {
constexpr std::array<const char*, 2> kDirections{"Vertical", "Horizontal"};
}

template <>
struct FieldCodec<CapsuleDirection2D, void> {
  static nlohmann::json Save(const CapsuleDirection2D& v, Reflector&) {
    return EnumFieldCodec<CapsuleDirection2D, 2>::Save(v, kDirections);
  }
  static bool Load(const nlohmann::json& j, CapsuleDirection2D& v, Reflector&, std::string& e) {
    return EnumFieldCodec<CapsuleDirection2D, 2>::Load(j, v, kDirections, e);
  }
};

void CapsuleCollider2D::Reflect(Reflector& r) {
  r.Field("size", size_);
  r.Field("direction", direction_);
  Collider2D::Reflect(r);
}

void CapsuleCollider2D::SetSize(glm::vec2 value) {
  size_ = value;
  Rebuild();
}

void CapsuleCollider2D::SetDirection(CapsuleDirection2D value) {
  direction_ = value;
  Rebuild();
}

void CapsuleCollider2D::BuildShapes(const ShapeMap& map, ShapeSink& out) const {
  float scaleX = map.ScaleX(), scaleY = map.ScaleY();
  // The negated comparisons also reject NaN; a zero scale would otherwise divide by zero below, so
  // no shape is emitted.
  if (!(scaleX > 1e-6f) || !(scaleY > 1e-6f)) return;
  // Scaled in the object's axes, then laid out along the mapped (possibly mirrored) axes.
  glm::vec2 u = map.A[0] / scaleX, w = map.A[1] / scaleY;
  float sx = std::abs(size_.x) * scaleX, sy = std::abs(size_.y) * scaleY;
  bool vertical = direction_ == CapsuleDirection2D::Vertical;
  glm::vec2 along = vertical ? w : u, across = vertical ? u : w;
  float radius = 0.5f * (vertical ? sx : sy);
  // Vertical (1, 2) at scale 1 gives radius 0.5 and half 0.5, so the total height stays 2.
  float half = 0.5f * (vertical ? sy : sx) - radius;
  glm::vec2 c = map(offset());
  // Vertical (2, 1) at scale 1 gives radius 1 and half -0.5, which ends here as a single circle.
  if (half <= 0.005f) {
    out.Circle(c, radius);
    return;
  }
  out.Circle(c + along * half, radius);
  out.Circle(c - along * half, radius);
  glm::vec2 box[4] = {c - across * radius - along * half, c + across * radius - along * half,
                      c + across * radius + along * half, c - across * radius + along * half};
  out.Polygon(box, 4);
}

QV_REGISTER_COMPONENT(CapsuleCollider2D)

}  // namespace qv
