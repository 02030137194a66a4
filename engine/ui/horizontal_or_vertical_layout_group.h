#pragma once
// HorizontalOrVerticalLayoutGroup: children in a row or a column with
// spacing. With childControlWidth/Height the group sizes the children from
// their min / preferred / flexible sizes (childForceExpand gives each a
// share of the surplus); without, children keep their own size.

#include "engine/ui/layout_group.h"

namespace qv::ui {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool reverseArrangement = false;

  void Reflect(Reflector& r) override;

 protected:
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min,
                     float& preferred, float& flexible) const;
};

}  // namespace qv::ui
