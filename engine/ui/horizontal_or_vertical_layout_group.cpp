/*
 * Measures and places children that follow one another along one axis and share the space on the
 * other. CalcAlongAxis adds up or takes the maximum of the children's sizes for the group's own
 * request; SetChildrenAlongAxis later divides the real rect using the same per-child numbers from
 * GetChildSizes. Both passes must therefore see the same control and expand flags.
 */
#include "engine/ui/horizontal_or_vertical_layout_group.h"

#include <algorithm>

#include "engine/core/registry.h"
#include "engine/ui/layout_utility.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui {

// Without size control the current sizeDelta serves as both minimum and preferred size. Force
// expand still raises flexible to at least 1, so the child's slot may grow although the child
// itself does not.
void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis,
                                                    bool controlSize, bool forceExpand, float& min,
                                                    float& preferred, float& flexible) const {
  if (!controlSize) {
    min = preferred = child->sizeDelta()[axis];
    flexible = 0;
  } else {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float combinedPadding = float(axis == 0 ? padding.horizontal() : padding.vertical());
  bool control = axis == 0 ? childControlWidth : childControlHeight;
  bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  // True on the shared axis: for a row (isVertical false) that is axis 1, for a column axis 0.
  bool alongOtherAxis = isVertical ^ (axis == 1);
  auto children = RectChildren();
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, control, expand, min, preferred, flexible);
    if (alongOtherAxis) {
      totalMin = std::max(min + combinedPadding, totalMin);
      totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing;
      totalPreferred += preferred + spacing;
      totalFlexible += flexible;
    }
  }
  // The loop added a spacing after each child, so the last one comes off. Two children of 50,
  // spacing 10 and padding 20 give 20 + 60 + 60 - 10 = 130.
  if (!alongOtherAxis && !children.empty()) {
    totalMin -= spacing;
    totalPreferred -= spacing;
  }
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  float size = rectTransform()->rect().size()[axis];
  bool control = axis == 0 ? childControlWidth : childControlHeight;
  bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float alignment = GetAlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical ^ (axis == 1);
  auto children = RectChildren();
  // Reverses a local copy, so the order of the objects in the hierarchy stays as it is.
  if (reverseArrangement) std::reverse(children.begin(), children.end());

  if (alongOtherAxis) {
    float inner = size - float(axis == 0 ? padding.horizontal() : padding.vertical());
    for (RectTransform* child : children) {
      float min, preferred, flexible;
      GetChildSizes(child, axis, control, expand, min, preferred, flexible);
      // A flexible child fills the inner space, others stop at their preferred size, and none goes
      // below its minimum. With inner 180, min 50 and preferred 100 the result is 100, or 180 when
      // flexible.
      float required = std::clamp(inner, min, flexible > 0 ? size : preferred);
      float start = GetStartOffset(axis, required);
      if (control)
        SetChildAlongAxis(child, axis, start, required);
      else
        SetChildAlongAxis(child, axis, start + (required - child->sizeDelta()[axis]) * alignment);
    }
    return;
  }

  // Recomputes the totals before they are read below, so they match the sizes the loop is about to
  // fetch.
  CalcAlongAxis(axis, isVertical);
  float pos = float(axis == 0 ? padding.left : padding.top);
  float flexibleMultiplier = 0;
  // Space beyond the preferred total goes to flexible children by weight: size 300, preferred 200
  // and total flexible 2 give 50 per unit. If nothing is flexible, the whole block is shifted by
  // the alignment instead.
  float surplus = size - totalPreferred_[axis];
  if (surplus > 0) {
    if (totalFlexible_[axis] == 0)
      pos = GetStartOffset(axis, totalPreferred_[axis] -
                                     float(axis == 0 ? padding.horizontal() : padding.vertical()));
    else
      flexibleMultiplier = surplus / totalFlexible_[axis];
  }
  // Below the preferred total, children shrink together towards their minimums: size 150 between
  // min 100 and preferred 200 gives 0.5. The test avoids dividing by zero when both totals are
  // equal.
  float minMaxLerp = 0;
  if (totalMin_[axis] != totalPreferred_[axis])
    minMaxLerp = std::clamp((size - totalMin_[axis]) / (totalPreferred_[axis] - totalMin_[axis]),
                            0.0f, 1.0f);
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, control, expand, min, preferred, flexible);
    float childSize = min + (preferred - min) * minMaxLerp + flexible * flexibleMultiplier;
    // An uncontrolled child keeps its size and is aligned inside its slot: a child of 60 in a slot
    // of 100 at alignment 0.5 starts 20 in. The position still advances by the slot, not by the
    // child.
    if (control)
      SetChildAlongAxis(child, axis, pos, childSize);
    else
      SetChildAlongAxis(child, axis, pos + (childSize - child->sizeDelta()[axis]) * alignment);
    pos += childSize + spacing;
  }
}

void HorizontalOrVerticalLayoutGroup::Reflect(Reflector& r) {
  LayoutGroup::Reflect(r);
  r.Field("spacing", spacing);
  r.Field("childForceExpandWidth", childForceExpandWidth);
  r.Field("childForceExpandHeight", childForceExpandHeight);
  r.Field("childControlWidth", childControlWidth);
  r.Field("childControlHeight", childControlHeight);
  r.Field("reverseArrangement", reverseArrangement);
}

}  // namespace qv::ui
