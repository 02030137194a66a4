#pragma once
// CanvasScaler: how big a canvas's units are on the screen.
//
// With ScaleWithScreenSize the canvas is laid out for referenceResolution
// (1920 x 1080 here) and scaled to the screen. MatchWidthOrHeight blends in
// log space between fitting the width (0) and the height (1), as Unity does:
// scale = 2 ^ lerp(log2(w / refW), log2(h / refH), match). Expand takes the
// smaller ratio (the whole reference area stays visible), Shrink the larger.

#include <glm/vec2.hpp>

#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_codecs.h"

namespace qv::ui {

class CanvasScaler : public UiBehaviour {
  QV_COMPONENT(CanvasScaler)

 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
  enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1920.0f, 1080.0f};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  /// 0 fits the width, 1 the height.
  float matchWidthOrHeight = 0.0f;
  /// The scale of ConstantPixelSize.
  float scaleFactor = 1.0f;
  /// Sprite pixels per canvas unit at 1:1 (Image native sizes and slice borders).
  float referencePixelsPerUnit = 100.0f;

  /// The canvas scale for a screen of that size (positive).
  float ComputeScaleFactor(glm::vec2 screenSize) const;

  void Reflect(Reflector& r) override;
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(CanvasScaler::ScaleMode, "ConstantPixelSize", "ScaleWithScreenSize")
QV_UI_ENUM_NAMES(CanvasScaler::ScreenMatchMode, "MatchWidthOrHeight", "Expand", "Shrink")
