/*
 * Draws the chosen part of a texture as one rectangle, tinted by the graphic's colour and the
 * context's alpha.
 */
#include "engine/ui/raw_image.h"

#include <glm/vec4.hpp>

#include "engine/core/registry.h"
#include "engine/ui/ui_painter.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(RawImage)

void RawImage::Populate(UiPainter& p, const GraphicContext& ctx) {
  Color32 c = VertexColor(color, ctx.alpha);
  // Texture rows run top to bottom, uvRect's v runs up.
  UvRect uv{glm::vec2(uvRect.xMin(), 1.0f - uvRect.yMin()),
            glm::vec2(uvRect.xMax(), 1.0f - uvRect.yMax())};
  p.AddRect(texture.get(), ctx.world, ctx.rect, uv, c);
}

void RawImage::Reflect(Reflector& r) {
  Graphic::Reflect(r);
  r.Field("texture", texture);
  // The rect is reflected as a vec4 and copied back, so a loaded value reaches uvRect; both
  // conversions must keep the same order.
  glm::vec4 uv(uvRect.x, uvRect.y, uvRect.width, uvRect.height);
  r.Field("uvRect", uv);
  uvRect = {uv.x, uv.y, uv.z, uv.w};
}

}  // namespace qv::ui
