/*
 * Shows a value as the position of a handle, by setting the handle's anchors inside its parent,
 * and turns drags of the handle back into a value. Both setters meet in Set, which limits and
 * steps the value, moves the handle and then notifies if asked. LateUpdate places the handle again
 * because size and direction can change without a call.
 */
#include "engine/ui/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(Scrollbar)

void Scrollbar::SetValue(float v) { Set(v, true); }
void Scrollbar::SetValueWithoutNotify(float v) { Set(v, false); }

void Scrollbar::Set(float v, bool notify) {
  // NaN would pass through the clamp, so anything not finite becomes 0.
  v = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
  // With 5 steps, 0.3 becomes round(1.2) / 4 = 0.25.
  if (numberOfSteps > 1) v = std::round(v * float(numberOfSteps - 1)) / float(numberOfSteps - 1);
  bool changed = v != value_;
  value_ = v;
  UpdateVisuals();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void Scrollbar::UpdateVisuals() {
  RectTransform* h = handleRect.Get();
  if (!h) return;
  float s = std::clamp(size, 0.0f, 1.0f);
  // The handle can travel only the part it does not cover. Size 0.2 and value 0.25 give anchors
  // 0.2..0.4, or 0.6..0.8 when reversed.
  float movement = value_ * (1 - s);
  glm::vec2 lo(0.0f), hi(1.0f);
  int a = axis();
  lo[a] = reversed() ? 1 - movement - s : movement;
  hi[a] = lo[a] + s;
  if (h->anchorMin() != lo) h->SetAnchorMin(lo);
  if (h->anchorMax() != hi) h->SetAnchorMax(hi);
}

void Scrollbar::OnBeginDrag(PointerEventData& e) {
  dragging_ = false;
  RectTransform* h = handleRect.Get();
  if (!IsActive() || !IsInteractable() || !h) return;
  dragging_ = true;
  // Grabbed on the handle: keep the grab point under the pointer.
  grabOffset_ = glm::vec2(0.0f);
  // A press outside the handle leaves the offset zero, so dragging centres the handle on the
  // pointer.
  if (auto local = h->ScreenToLocal(e.pressPosition); local && h->rect().Contains(*local))
    grabOffset_ = *local - h->rect().center();
}

void Scrollbar::OnDrag(PointerEventData& e) {
  RectTransform* h = handleRect.Get();
  RectTransform* area = h ? h->parentRectTransform() : nullptr;
  if (!dragging_ || !area || !IsInteractable()) return;
  auto local = area->ScreenToLocal(e.position);
  if (!local) return;
  int a = axis();
  Rect r = area->rect();
  float span = r.size()[a] * std::clamp(size, 0.0f, 1.0f);
  float remaining = r.size()[a] - span;
  // A handle that fills its area has no travel to divide by.
  if (remaining <= 0) return;
  // In an area of 200 with size 0.2 the span is 40; a pointer at 100 gives corner 80 of 160, so
  // 0.5.
  float corner = (*local)[a] - grabOffset_[a] - r.min()[a] - span * 0.5f;
  float v = std::clamp(corner / remaining, 0.0f, 1.0f);
  SetValue(reversed() ? 1 - v : v);
}

void Scrollbar::OnEndDrag(PointerEventData&) { dragging_ = false; }

void Scrollbar::OnEnable() {
  Selectable::OnEnable();
  UpdateVisuals();
}

void Scrollbar::LateUpdate() { UpdateVisuals(); }

void Scrollbar::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Field("handleRect", handleRect);
  r.Field("direction", direction);
  r.Field("value", value_);
  r.Field("size", size);
  r.Field("numberOfSteps", numberOfSteps);
  r.Field("onValueChanged", onValueChanged);
}

}  // namespace qv::ui
