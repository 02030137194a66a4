/*
 * Turns an image's settings into textured rectangles for the painter. Populate works out the
 * vertex colour, then either draws a plain rect, hands over to the sliced or tiled routine, or
 * fits and trims one rectangle itself. Those paths share UvOf, which places the sprite within its
 * texture, and the two routines also rely on PixelsPerUnit to convert sprite pixels to local
 * units. The sizing methods use the same conversion, so layout and drawing both follow the active
 * sprite, including an override.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_painter.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(Image)

namespace {

struct SpriteUv {
  float u0, u1, vBottom, vTop;  // v runs down the texture
  float texW, texH;
};

// Pixel rows count down from the texture's top, so vBottom is the larger value. In a 100x200
// texture, a rect at 10,20 of size 30x40 gives u 0.1 to 0.4, vBottom 0.3 and vTop 0.1.
SpriteUv UvOf(const Sprite& s) {
  float tw = float(std::max(s.texture->width(), 1)), th = float(std::max(s.texture->height(), 1));
  const PixelRect& r = s.rect;
  return {r.x / tw, (r.x + r.width) / tw, (r.y + r.height) / th, r.y / th, tw, th};
}

UvRect MakeUv(float u0, float vBottom, float u1, float vTop) {
  return {glm::vec2(u0, vBottom), glm::vec2(u1, vTop)};
}

// Requiring a positive width and height also keeps the aspect ratio and tile divisions below away
// from zero.
bool Drawable(const Sprite* s) {
  return s && s->texture && s->rect.width > 0 && s->rect.height > 0;
}

}  // namespace

// Sprite pixels per local unit: a 200 ppu sprite on a canvas with reference 100 gives 2, so 64
// pixels span 32 units. Missing or non-positive values count as 100, which keeps the result above
// zero for callers that divide by it.
float Image::PixelsPerUnit(float referencePixelsPerUnit) const {
  const Sprite* s = activeSprite();
  float spritePpu = s && s->pixelsPerUnit > 0 ? s->pixelsPerUnit : 100.0f;
  return spritePpu / (referencePixelsPerUnit > 0 ? referencePixelsPerUnit : 100.0f);
}

void Image::SetNativeSize() {
  Sprite* s = activeSprite();
  RectTransform* rt = rectTransform();
  if (!s || !rt) return;
  auto* canvas = gameObject()->GetComponentInParent<Canvas>();
  float ppu = PixelsPerUnit(canvas ? canvas->referencePixelsPerUnit() : 100.0f);
  // The anchors must coincide first, because a size delta is added to the span between them; only
  // then is it the size itself.
  rt->SetAnchorMax(rt->anchorMin());
  rt->SetSizeDelta(glm::vec2(s->rect.width, s->rect.height) / ppu);
}

float Image::preferredWidth() {
  Sprite* s = activeSprite();
  if (!s) return 0;
  // Sliced and tiled images can stretch or repeat their middle, so they ask only for the room
  // their borders take: left 12 and right 8 at 100 ppu prefer 20. The reference here is fixed at
  // 100, not read from the canvas.
  if (type == Type::Sliced || type == Type::Tiled)
    return (spriteBorder.x + spriteBorder.z) / PixelsPerUnit(100.0f);
  return s->rect.width / PixelsPerUnit(100.0f);
}

float Image::preferredHeight() {
  Sprite* s = activeSprite();
  if (!s) return 0;
  if (type == Type::Sliced || type == Type::Tiled)
    return (spriteBorder.y + spriteBorder.w) / PixelsPerUnit(100.0f);
  return s->rect.height / PixelsPerUnit(100.0f);
}

void Image::Populate(UiPainter& p, const GraphicContext& ctx) {
  Color32 c = VertexColor(color, ctx.alpha);
  if (c.a == 0) return;
  Rect r = ctx.rect;
  Sprite* s = activeSprite();
  if (!Drawable(s)) {
    p.AddRect(nullptr, ctx.world, r, UvRect{}, c);
    return;
  }
  // A sliced image with no borders has nothing to keep unstretched and falls through to the single
  // stretched rectangle below.
  if (type == Type::Sliced && spriteBorder != glm::vec4(0.0f)) return DrawSliced(p, ctx, *s, r, c);
  if (type == Type::Tiled) return DrawTiled(p, ctx, *s, r, c);

  SpriteUv uv = UvOf(*s);
  if (preserveAspect && (type == Type::Simple || type == Type::Filled) && r.height != 0) {
    float spriteRatio = s->rect.width / s->rect.height;
    float rectRatio = r.width / r.height;
    glm::vec2 pivot = rectTransform() ? rectTransform()->pivot() : glm::vec2(0.5f);
    // The longer side is cut and the pivot shares out the gap. A square sprite in a 200x100 rect
    // becomes 100 wide, and with pivot 0.5 it moves right by 50.
    if (rectRatio > spriteRatio) {
      float w = r.height * spriteRatio;
      r.x += (r.width - w) * pivot.x;
      r.width = w;
    } else {
      float h = r.width / spriteRatio;
      r.y += (r.height - h) * pivot.y;
      r.height = h;
    }
  }
  // Filling comes after the aspect fit, so the amount is a share of the fitted rect. Rect and UVs
  // are trimmed by the same share, which crops the sprite without squeezing it.
  if (type == Type::Filled) {
    float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    if (fillMethod == FillMethod::Horizontal) {
      float du = (uv.u1 - uv.u0) * amount;
      // At amount 0.25 from the right, the rect starts three quarters across and u covers the last
      // quarter of the sprite.
      if (fillOrigin == 1) {
        r.x += r.width * (1 - amount);
        uv.u0 = uv.u1 - du;
      } else {
        uv.u1 = uv.u0 + du;
      }
      r.width *= amount;
    } else if (fillMethod == FillMethod::Vertical) {
      // dv is negative, since v shrinks towards the top; both branches depend on that sign.
      float dv = (uv.vTop - uv.vBottom) * amount;
      if (fillOrigin == 1) {
        r.y += r.height * (1 - amount);
        uv.vBottom = uv.vTop - dv;
      } else {
        uv.vTop = uv.vBottom + dv;
      }
      r.height *= amount;
    }
  }
  p.AddRect(s->texture.get(), ctx.world, r, MakeUv(uv.u0, uv.vBottom, uv.u1, uv.vTop), c);
}

void Image::DrawSliced(UiPainter& p, const GraphicContext& ctx, Sprite& s, Rect r, Color32 c) {
  SpriteUv uv = UvOf(s);
  float ppu = PixelsPerUnit(ctx.referencePixelsPerUnit) *
              (pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1.0f);
  glm::vec4 b = spriteBorder / ppu;  // local units
  // Borders wider than the rect shrink together, as Unity does.
  if (float sum = b.x + b.z; sum > r.width && sum > 0) b.x *= r.width / sum, b.z *= r.width / sum;
  // Borders of 30 and 30 in a height of 40 are scaled by 40/60 to 20 each, leaving no middle row.
  if (float sum = b.y + b.w; sum > r.height && sum > 0)
    b.y *= r.height / sum, b.w *= r.height / sum;
  // Every piece at the corners' scale: the stretched edges and middle are meant to be
  // stretched, and sharpening them would rasterise the whole frame many times too large.
  const float scale = std::max(glm::length(glm::vec2(ctx.world[0])), glm::length(glm::vec2(ctx.world[1]))) / ppu;
  // Four cut positions per axis bound three columns and three rows, running left to right and
  // bottom to top.
  float xs[4] = {r.xMin(), r.xMin() + b.x, r.xMax() - b.z, r.xMax()};
  float ys[4] = {r.yMin(), r.yMin() + b.y, r.yMax() - b.w, r.yMax()};
  // UVs come from the unscaled borders, so a shrunken corner still shows all of its pixels.
  float us[4] = {uv.u0, uv.u0 + spriteBorder.x / uv.texW, uv.u1 - spriteBorder.z / uv.texW, uv.u1};
  float vs[4] = {uv.vBottom, uv.vBottom - spriteBorder.y / uv.texH,
                 uv.vTop + spriteBorder.w / uv.texH, uv.vTop};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && j == 1 && !fillCenter) continue;
      // Skips pieces without area, such as a column whose border is zero or a middle squeezed out
      // by the borders.
      if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
      p.AddRect(s.texture.get(), ctx.world, Rect::MinMax({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}),
                MakeUv(us[i], vs[j], us[i + 1], vs[j + 1]), c, scale);
    }
}

void Image::DrawTiled(UiPainter& p, const GraphicContext& ctx, Sprite& s, Rect r, Color32 c) {
  SpriteUv uv = UvOf(s);
  float ppu = PixelsPerUnit(ctx.referencePixelsPerUnit) *
              (pixelsPerUnitMultiplier > 0 ? pixelsPerUnitMultiplier : 1.0f);
  glm::vec2 tile = glm::vec2(s.rect.width, s.rect.height) / ppu;
  // A step of zero would divide by zero here and keep the loops below from advancing.
  if (tile.x <= 0 || tile.y <= 0) return;
  // A runaway tile count (a tiny sprite in a huge rect) would flood the draw list.
  constexpr int kMaxTiles = 4096;
  // Beyond the limit the sprite is stretched once over the whole rect instead.
  if (std::ceil(r.width / tile.x) * std::ceil(r.height / tile.y) > kMaxTiles) {
    p.AddRect(s.texture.get(), ctx.world, r, MakeUv(uv.u0, uv.vBottom, uv.u1, uv.vTop), c);
    return;
  }
  // Tiles start at the lower left, and the last row and column are cut to fit. A width of 250 with
  // tiles of 100 gives two full columns and one of 50 that shows the left half of the sprite. The
  // small margin stops rounding in the repeated additions from adding a sliver at the edge.
  for (float y = r.yMin(); y < r.yMax() - 1e-4f; y += tile.y) {
    float h = std::min(tile.y, r.yMax() - y);
    float vTop = uv.vBottom + (uv.vTop - uv.vBottom) * (h / tile.y);
    for (float x = r.xMin(); x < r.xMax() - 1e-4f; x += tile.x) {
      float w = std::min(tile.x, r.xMax() - x);
      float u1 = uv.u0 + (uv.u1 - uv.u0) * (w / tile.x);
      p.AddRect(s.texture.get(), ctx.world, Rect(x, y, w, h), MakeUv(uv.u0, uv.vBottom, u1, vTop),
                c);
    }
  }
}

void Image::Reflect(Reflector& r) {
  Graphic::Reflect(r);
  r.Field("sprite", sprite);
  // "type" names the component in data files, so the image type goes by another key.
  r.Field("imageType", type);
  r.Field("preserveAspect", preserveAspect);
  r.Field("fillCenter", fillCenter);
  r.Field("fillMethod", fillMethod);
  r.Field("fillAmount", fillAmount);
  r.Field("fillOrigin", fillOrigin);
  r.Field("spriteBorder", spriteBorder);
  r.Field("pixelsPerUnitMultiplier", pixelsPerUnitMultiplier);
}

}  // namespace qv::ui
