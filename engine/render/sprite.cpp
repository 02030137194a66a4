/*
 * Works out a sprite's size and corner in world units from its pixel rect and pivot.
 */
#include "engine/render/sprite.h"

#include <utility>

namespace qv {

Sprite::Sprite(std::shared_ptr<Texture> tex, float ppu)
    : texture(std::move(tex)), pixelsPerUnit(ppu) {
  if (texture) rect = {0, 0, float(texture->width()), float(texture->height())};
}

Sprite::Sprite(std::shared_ptr<Texture> tex, PixelRect r, glm::vec2 p, float ppu)
    : texture(std::move(tex)), rect(r), pivot(p), pixelsPerUnit(ppu) {}

glm::vec2 Sprite::size() const {
  // Zero or less falls back to 100, which avoids dividing by zero.
  float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
  return {rect.width / ppu, rect.height / ppu};
}

// A 200 x 100 rect at 100 pixels per unit with a centred pivot gives (-1, -0.5).
glm::vec2 Sprite::localMin() const { return -pivot * size(); }

}  // namespace qv
