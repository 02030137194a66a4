#pragma once
// RawImage: draws a texture (a downloaded picture, a capture) in its rectangle.

#include <memory>

#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect.h"

namespace qv::ui {

class RawImage : public Graphic {
  QV_COMPONENT(RawImage)

 public:
  std::shared_ptr<Texture> texture;
  /// The part of the texture shown, 0..1 from its bottom-left (Unity's uvRect).
  Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};

  void Populate(UiPainter& painter, const GraphicContext& ctx) override;
  void Reflect(Reflector& r) override;
};

}  // namespace qv::ui
