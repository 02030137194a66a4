/*
 * Makes the bar interactable when the pointer enters this element and stops that when it leaves;
 * without a bar both handlers do nothing.
 */
#include "game/widgets/scroll_tween.h"

#include "engine/core/registry.h"

namespace qv::game {

QV_REGISTER_COMPONENT(ScrollTween)

void ScrollTween::Reflect(Reflector& r) { r.Field("bar", bar); }

void ScrollTween::OnPointerEnter(ui::PointerEventData&) {
  if (ui::Scrollbar* b = bar.Get()) b->interactable = true;
}

void ScrollTween::OnPointerExit(ui::PointerEventData&) {
  if (ui::Scrollbar* b = bar.Get()) b->interactable = false;
}

}  // namespace qv::game
