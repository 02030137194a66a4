#pragma once
// ScrollTween: a scrollbar that reacts only while the pointer is over this element.

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/pointer_event_data.h"
#include "engine/ui/scrollbar.h"

namespace qv::game {

class ScrollTween : public Component,
                    public ui::IPointerEnterHandler,
                    public ui::IPointerExitHandler {
  QV_COMPONENT(ScrollTween)

 public:
  Handle<ui::Scrollbar> bar;

  void OnPointerEnter(ui::PointerEventData& e) override;
  void OnPointerExit(ui::PointerEventData& e) override;
  void Reflect(Reflector& r) override;
};

}  // namespace qv::game
