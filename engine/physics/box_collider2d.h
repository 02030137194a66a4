#pragma once

#include "engine/physics/collider2d.h"

namespace qv {

/// Axis-aligned box in the object's local space.
class BoxCollider2D : public Collider2D {
  QV_COMPONENT(BoxCollider2D)

 public:
  void Reflect(Reflector& r) override;
  void BuildShapes(const ShapeMap& map, ShapeSink& out) const override;

  glm::vec2 size() const { return size_; }
  void SetSize(glm::vec2 value);

 private:
  glm::vec2 size_{1.0f, 1.0f};
};

}  // namespace qv
