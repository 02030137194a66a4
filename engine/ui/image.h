#pragma once
// Image: draws a sprite (or a plain colour without one) in its rectangle.
//
// Simple stretches the sprite over the rect (preserveAspect fits it
// inside instead). Sliced keeps the corners at their size and stretches
// the edges and the centre (9-slice); Tiled repeats the sprite at its
// native size; Filled shows a part of it (horizontal or vertical fill; the
// radial fills draw the whole sprite). Slice borders are in sprite pixels,
// left, bottom, right, top, as Unity's Sprite.border; sprites do not carry
// borders yet, so the image holds them (spriteBorder). In data files the
// image type is "imageType" ("type" names the component there).

#include <memory>

#include <glm/vec4.hpp>

#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_codecs.h"

namespace qv::ui {

class Image : public Graphic {
  QV_COMPONENT(Image)

 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

  std::shared_ptr<Sprite> sprite;
  /// Drawn in place of sprite while set (sprite-swap transitions); not saved.
  std::shared_ptr<Sprite> overrideSprite;
  Type type = Type::Simple;
  bool preserveAspect = false;
  /// Sliced: draw the centre piece.
  bool fillCenter = true;
  FillMethod fillMethod = FillMethod::Horizontal;
  /// 0..1 of the sprite shown by Filled.
  float fillAmount = 1.0f;
  /// Filled: 0 fills from the left (bottom), 1 from the right (top).
  int fillOrigin = 0;
  /// Slice borders in sprite pixels: left, bottom, right, top.
  glm::vec4 spriteBorder{0.0f};
  /// Scales the slice borders down (above 1) or up (below 1).
  float pixelsPerUnitMultiplier = 1.0f;

  /// The sprite drawn now: overrideSprite, else sprite.
  Sprite* activeSprite() const { return overrideSprite ? overrideSprite.get() : sprite.get(); }
  /// Sizes the rect to the sprite's pixels (at the canvas's reference pixels per unit).
  void SetNativeSize();

  void Populate(UiPainter& painter, const GraphicContext& ctx) override;
  float preferredWidth() override;
  float preferredHeight() override;
  void Reflect(Reflector& r) override;

 private:
  float PixelsPerUnit(float referencePixelsPerUnit) const;
  void DrawSliced(UiPainter& p, const GraphicContext& ctx, Sprite& s, Rect r, Color32 c);
  void DrawTiled(UiPainter& p, const GraphicContext& ctx, Sprite& s, Rect r, Color32 c);
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(Image::Type, "Simple", "Sliced", "Tiled", "Filled")
QV_UI_ENUM_NAMES(Image::FillMethod, "Horizontal", "Vertical", "Radial90", "Radial180", "Radial360")
