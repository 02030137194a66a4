/*
 * Hands its sprite, colour and flips to the draw list with the object's world matrix; registration
 * and sorting come from Renderer.
 */
#include "engine/render/sprite_renderer.h"

#include "engine/core/registry.h"
#include "engine/core/transform.h"

namespace qv {

QV_REGISTER_COMPONENT(SpriteRenderer)

void SpriteRenderer::Reflect(Reflector& r) {
  // The base call adds the sorting fields.
  Renderer::Reflect(r);
  r.Field("sprite", sprite);
  r.Field("color", color);
  r.Field("flipX", flipX);
  r.Field("flipY", flipY);
}

void SpriteRenderer::Draw(DrawList& list, const OrthoCamera& camera) {
  if (!sprite) return;
  list.AddSprite(*sprite, transform()->localToWorldMatrix(), color, flipX, flipY, camera);
}

}  // namespace qv
