/*
 * Gives concrete layout groups their shared parts: joining the UiSystem's layout list while
 * enabled, choosing the children to place, and the arithmetic for placing them. A derived group
 * stores its totals through SetLayoutInputForAxis, which the size getters then return, and places
 * children with GetStartOffset and SetChildAlongAxis. Axis 0 is horizontal and axis 1 vertical
 * throughout.
 */
#include "engine/ui/layout_group.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/ui/layout_element.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace qv::ui {

void RectOffset::Reflect(Reflector& r) {
  r.Field("left", left);
  r.Field("right", right);
  r.Field("top", top);
  r.Field("bottom", bottom);
}

void LayoutGroup::OnEnable() {
  if (World* w = world()) w->GetSystem<UiSystem>().RegisterLayout(this, this);
}

void LayoutGroup::OnDisable() {
  if (World* w = world())
    if (auto* ui = w->FindSystem<UiSystem>()) ui->UnregisterLayout(this);
}

std::vector<RectTransform*> LayoutGroup::RectChildren() const {
  std::vector<RectTransform*> out;
  for (Transform* t : transform()->children()) {
    GameObject* go = t->gameObject();
    if (!go->activeSelf()) continue;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt) continue;
    auto* le = go->GetComponent<LayoutElement>();
    // A disabled LayoutElement does not exclude its child, whatever ignoreLayout says.
    if (le && le->enabled() && le->ignoreLayout) continue;
    out.push_back(rt);
  }
  return out;
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
  totalMin_[axis] = min;
  totalPreferred_[axis] = preferred;
  totalFlexible_[axis] = flexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  int a = int(childAlignment);
  int column = a % 3, row = a / 3;  // TextAnchor runs upper-left to lower-right
  return float(axis == 0 ? column : row) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  float required =
      requiredSpaceWithoutPadding + float(axis == 0 ? padding.horizontal() : padding.vertical());
  float available = rectTransform()->rect().size()[axis];
  // With 200 available, 120 required including a left padding of 10, and centre alignment, the
  // start is 10 + 80 * 0.5 = 50. When the children overflow, surplus is negative and centred or
  // end-aligned content starts before the padding.
  float surplus = available - required;
  return float(axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const {
  child->SetInsetAndSizeFromParentEdge(
      axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
}

// The child's sizeDelta becomes its whole length, because the call puts both anchors on one edge;
// a child that was stretched loses its anchor span.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) const {
  SetChildAlongAxis(child, axis, pos, child->sizeDelta()[axis]);
}

void LayoutGroup::Reflect(Reflector& r) {
  r.Field("padding", padding);
  r.Field("childAlignment", childAlignment);
}

}  // namespace qv::ui
