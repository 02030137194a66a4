#pragma once
// Button: runs onClick when pressed and released on it while interactable.

#include "engine/ui/pointer_event_data.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

class Button : public Selectable, public IPointerClickHandler {
  QV_COMPONENT(Button)

 public:
  UiEvent<> onClick;

  void OnPointerClick(PointerEventData& e) override;
  /// Clicks it from code (the tutorial, tests): the same checks as a real click.
  void Press();

  void Reflect(Reflector& r) override;
};

}  // namespace qv::ui
