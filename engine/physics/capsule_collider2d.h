#pragma once

#include "engine/physics/collider2d.h"

namespace qv {

enum class CapsuleDirection2D { Vertical = 0, Horizontal = 1 };

template <class T, class Enable>
struct FieldCodec;
template <>
struct FieldCodec<CapsuleDirection2D, void>;

/// Capsule of total `size` (rounded ends along `direction`). Box2D 2.4 has no
/// capsule, so it is a box between two circles; a capsule no longer than it
/// is wide is a circle.
class CapsuleCollider2D : public Collider2D {
  QV_COMPONENT(CapsuleCollider2D)

 public:
  void Reflect(Reflector& r) override;
  void BuildShapes(const ShapeMap& map, ShapeSink& out) const override;

  glm::vec2 size() const { return size_; }
  void SetSize(glm::vec2 value);
  CapsuleDirection2D direction() const { return direction_; }
  void SetDirection(CapsuleDirection2D value);

 private:
  glm::vec2 size_{0.5f, 1.0f};
  CapsuleDirection2D direction_ = CapsuleDirection2D::Vertical;
};

}  // namespace qv
