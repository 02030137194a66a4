#pragma once
// LayoutGroup: base of the groups that place their children (the lists the
// game fills by instantiating items under a content object).
//
// Children that are active, have a RectTransform and no LayoutElement with
// ignoreLayout are placed, in sibling order, from the top-left of the rect
// inside the padding; childAlignment places them when they do not fill it.
// Groups run every frame before drawing (outer groups first), and report
// their total min / preferred / flexible sizes to size fitters and outer
// groups.

#include <vector>

#include "engine/ui/layout_element_interface.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_codecs.h"

namespace qv::ui {

class RectTransform;

/// Padding in canvas units.
struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  void Reflect(Reflector& r);
};

class LayoutGroup : public UiBehaviour, public ILayoutElement, public ILayoutController {
 public:
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  float minWidth() override { return totalMin_[0]; }
  float preferredWidth() override { return totalPreferred_[0]; }
  float flexibleWidth() override { return totalFlexible_[0]; }
  float minHeight() override { return totalMin_[1]; }
  float preferredHeight() override { return totalPreferred_[1]; }
  float flexibleHeight() override { return totalFlexible_[1]; }

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Reflector& r) override;

 protected:
  /// The children it places.
  std::vector<RectTransform*> RectChildren() const;
  void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
  /// Where children needing `requiredSpaceWithoutPadding` start on the axis.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  /// 0, 0.5 or 1 by childAlignment (left/centre/right, upper/middle/lower).
  float GetAlignmentOnAxis(int axis) const;
  void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const;
  void SetChildAlongAxis(RectTransform* child, int axis, float pos) const;

  float totalMin_[2] = {0, 0};
  float totalPreferred_[2] = {0, 0};
  float totalFlexible_[2] = {0, 0};
};

}  // namespace qv::ui

template <>
struct qv::FieldCodec<qv::ui::RectOffset> : qv::ui::StructCodec<qv::ui::RectOffset> {};
