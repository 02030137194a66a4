#pragma once
// Mask and RectMask2D: clip everything below an element to its rectangle.
//
// Both cut children (drawing and hit tests) to the screen bounds of the
// element's rect. Mask, like Unity's, can hide its own graphic
// (showMaskGraphic); it clips to the rectangle, not to the sprite's shape.

#include "engine/ui/ui_behaviour.h"

namespace qv::ui {

class Mask : public UiBehaviour {
  QV_COMPONENT(Mask)

 public:
  /// Draws the graphic on the mask's own object (it is hit-tested either way).
  bool showMaskGraphic = true;

  uint32_t uiKinds() const override { return kClipper; }
  void Reflect(Reflector& r) override;
};

}  // namespace qv::ui
