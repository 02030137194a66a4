#pragma once
// Scrollbar: a handle sliding in its parent area; value 0..1, size the
// handle's share of the area. Dragging the handle (while interactable)
// sets the value; a ScrollRect keeps its scrollbars in step with it.

#include <glm/vec2.hpp>

#include "engine/core/handle.h"
#include "engine/ui/pointer_event_data.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

class RectTransform;

class Scrollbar : public Selectable,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler {
  QV_COMPONENT(Scrollbar)

 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  /// The handle; its parent is the area it slides in.
  Handle<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  /// The handle's share of the area, 0..1.
  float size = 0.2f;
  /// Values it snaps to (0 or 1: any).
  int numberOfSteps = 0;
  UiEvent<float> onValueChanged;

  float value() const { return value_; }
  void SetValue(float v);
  void SetValueWithoutNotify(float v);

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

  void OnEnable() override;
  void LateUpdate() override;
  void Reflect(Reflector& r) override;

 private:
  int axis() const {
    return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
  }
  bool reversed() const {
    return direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  }
  void Set(float v, bool notify);
  void UpdateVisuals();

  float value_ = 0.0f;
  glm::vec2 grabOffset_{0.0f};
  bool dragging_ = false;
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(Scrollbar::Direction, "LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom")
