/*
 * Turns a screen size into one scale, either the fixed scaleFactor or one based on the ratios of
 * screen to reference size. A result that is zero, negative or not finite becomes 1, which lets
 * Canvas divide by it.
 */
#include "engine/ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(CanvasScaler)

float CanvasScaler::ComputeScaleFactor(glm::vec2 screen) const {
  float s = 1.0f;
  if (uiScaleMode == ScaleMode::ConstantPixelSize) {
    s = scaleFactor;
  } else if (referenceResolution.x > 0 && referenceResolution.y > 0 && screen.x > 0 &&
             screen.y > 0) {
    glm::vec2 ratio = screen / referenceResolution;
    switch (screenMatchMode) {
      case ScreenMatchMode::MatchWidthOrHeight: {
        float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
        // In log space opposite ratios cancel: 2 and 0.5 give 1 and -1, so a match of 0.5 yields 0
        // and a scale of 1, where a plain average would give 1.25.
        float lw = std::log2(ratio.x), lh = std::log2(ratio.y);
        s = std::exp2(lw + (lh - lw) * m);
        break;
      }
      case ScreenMatchMode::Expand: s = std::min(ratio.x, ratio.y); break;
      case ScreenMatchMode::Shrink: s = std::max(ratio.x, ratio.y); break;
    }
  }
  return s > 0 && std::isfinite(s) ? s : 1.0f;
}

void CanvasScaler::Reflect(Reflector& r) {
  r.Field("uiScaleMode", uiScaleMode);
  r.Field("referenceResolution", referenceResolution);
  r.Field("screenMatchMode", screenMatchMode);
  r.Field("matchWidthOrHeight", matchWidthOrHeight);
  r.Field("scaleFactor", scaleFactor);
  r.Field("referencePixelsPerUnit", referencePixelsPerUnit);
}

}  // namespace qv::ui
