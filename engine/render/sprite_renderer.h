#pragma once
// SpriteRenderer: draws a sprite at its object's transform.

#include <memory>

#include "engine/core/color.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"

namespace qv {

class SpriteRenderer : public Renderer {
  QV_COMPONENT(SpriteRenderer)

 public:
  std::shared_ptr<Sprite> sprite;
  /// Multiplies the sprite's colours.
  Color color = Color::White();
  /// Mirror about the pivot along the object's own x / y axis.
  bool flipX = false;
  bool flipY = false;

  void Reflect(Reflector& r) override;
  void Draw(DrawList& list, const OrthoCamera& camera) override;
};

}  // namespace qv
