#pragma once
// LayoutUtility: the min, preferred and flexible sizes of an element, from
// every ILayoutElement on its object (Unity's rules: the highest priority
// with a say wins, the largest among equals; preferred is never below min).

#include "engine/ui/rect_transform.h"

namespace qv::ui {

class LayoutUtility {
 public:
  static float GetMinSize(RectTransform* rect, int axis);
  static float GetPreferredSize(RectTransform* rect, int axis);
  static float GetFlexibleSize(RectTransform* rect, int axis);
};

}  // namespace qv::ui
