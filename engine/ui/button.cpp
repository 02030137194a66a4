/*
 * A pointer click and a call from code both end in Press, which invokes onClick only while active
 * and interactable.
 */
#include "engine/ui/button.h"

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(Button)

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
  if (!IsActive() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Field("onClick", onClick);
}

}  // namespace qv::ui
