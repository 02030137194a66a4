#pragma once
// RectMask2D: clips everything below to this element's rectangle (see Mask).

#include "engine/ui/ui_behaviour.h"

namespace qv::ui {

class RectMask2D : public UiBehaviour {
  QV_COMPONENT(RectMask2D)

 public:
  uint32_t uiKinds() const override { return kClipper; }
};

}  // namespace qv::ui
