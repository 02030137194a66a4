/*
 * Lays children out in a row by handing the four layout passes to the shared base with isVertical
 * false, which makes axis 0 the stacking axis.
 */
#pragma once
// HorizontalLayoutGroup: children in a row, left to right.

#include "engine/ui/horizontal_or_vertical_layout_group.h"

namespace qv::ui {

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  QV_COMPONENT(HorizontalLayoutGroup)

 public:
  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, false); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

}  // namespace qv::ui
