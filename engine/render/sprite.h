#pragma once
// Sprite: a rectangle of a texture placed in world units.

#include <memory>
#include <utility>

#include <glm/vec2.hpp>

#include "engine/core/asset.h"
#include "engine/render/texture.h"

namespace qv {

/// A rectangle in texture pixels; origin at the texture's top-left, y down.
struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
};

class Sprite : public Asset {
 public:
  Sprite() = default;
  /// The whole texture, pivot at its centre.
  explicit Sprite(std::shared_ptr<Texture> texture, float pixelsPerUnit = 100.0f);
  Sprite(std::shared_ptr<Texture> texture, PixelRect rect, glm::vec2 pivot,
         float pixelsPerUnit = 100.0f);

  /// Unity's Sprite.Create; `rect` is in texture pixels from the top-left.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, PixelRect rect,
                                        glm::vec2 pivot, float pixelsPerUnit = 100.0f) {
    return std::make_shared<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit);
  }

  std::shared_ptr<Texture> texture;
  PixelRect rect;
  /// The point of the rect at the object's origin, 0..1 from the rect's bottom-left.
  glm::vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100.0f;

  /// Size in world units (before the object's scale).
  glm::vec2 size() const;
  /// Local-space corner at the rect's bottom-left (the pivot is the origin).
  glm::vec2 localMin() const;
};

}  // namespace qv
