/*
 * Forwards each layout pass to the shared base, with axis 0 for horizontal and 1 for vertical. The
 * second argument stays true in all four, so measuring and placing agree.
 */
#pragma once
// VerticalLayoutGroup: children in a column, top to bottom.

#include "engine/ui/horizontal_or_vertical_layout_group.h"

namespace qv::ui {

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  QV_COMPONENT(VerticalLayoutGroup)

 public:
  void CalculateLayoutInputHorizontal() override { CalcAlongAxis(0, true); }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

}  // namespace qv::ui
