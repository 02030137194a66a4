#pragma once
// Graphic: base of everything the UI draws (Image, RawImage, Text).
//
// A graphic fills its RectTransform's rectangle. Its colour multiplies its
// pictures; a second colour, the one Unity keeps on the CanvasRenderer, is
// what button tints and toggle fades animate (CrossFadeColor/CrossFadeAlpha),
// so they never overwrite the colour set in the layout.

#include <glm/mat4x4.hpp>

#include "engine/core/color.h"
#include "engine/render/color32.h"
#include "engine/ui/layout_element_interface.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_behaviour.h"

namespace qv::ui {

class UiPainter;

/// Where a graphic is drawn this frame (filled in by the canvas walk).
struct GraphicContext {
  glm::mat4 world{1.0f};  ///< the object's local-to-world (screen) matrix
  Rect rect;              ///< the RectTransform's rect in local space
  float alpha = 1.0f;     ///< product of the canvas groups above
  float referencePixelsPerUnit = 100.0f;
};

class Graphic : public UiBehaviour, public ILayoutElement {
 public:
  Color color = Color::White();
  /// Whether hit tests see it (transparent graphics still catch the pointer).
  bool raycastTarget = true;

  uint32_t uiKinds() const override { return kGraphic; }

  /// Adds the triangles (canvas walk).
  virtual void Populate(UiPainter& painter, const GraphicContext& ctx) = 0;
  /// Whether a hit test at a local point inside the rect counts (default: yes).
  virtual bool IsRaycastLocationValid(glm::vec2 /*local*/) const { return true; }

  /// Fades the tint colour to `target` over `duration` seconds (0: at once).
  void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
  /// Fades the tint alpha alone.
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
  /// The tint colour now (white unless a fade set it).
  Color canvasColor() const { return tint_; }

  /// A vertex colour: `base` times the tint and the canvas groups' alpha.
  Color32 VertexColor(Color base, float groupAlpha) const;

  // Layout sizes: none of their own unless a subclass says so.
  float minWidth() override { return 0; }
  float preferredWidth() override { return 0; }
  float flexibleWidth() override { return -1; }
  float minHeight() override { return 0; }
  float preferredHeight() override { return 0; }
  float flexibleHeight() override { return -1; }

  void Update() override;
  void Reflect(Reflector& r) override;

 private:
  Color tint_ = Color::White();
  Color fadeFrom_ = Color::White();
  Color fadeTo_ = Color::White();
  float fadeDuration_ = 0.0f;
  float fadeElapsed_ = 0.0f;
  bool fading_ = false;
  bool fadeUnscaled_ = true;
};

}  // namespace qv::ui
