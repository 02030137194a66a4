#pragma once
// PointerEventData and the handler interfaces of the event system.
//
// A component receives pointer events by deriving from the interfaces it
// wants, as in Unity:
//
//   class ScrollTween : public Component, public ui::IPointerEnterHandler,
//                       public ui::IPointerExitHandler { ... };
//
// Events go to the object under the pointer, or to the nearest ancestor
// that has a handler for them; every enabled handler component on that
// object receives the event.

#include <glm/vec2.hpp>

#include "engine/core/game_object.h"
#include "engine/core/handle.h"

namespace qv::ui {

struct PointerEventData {
  /// Screen pixels, origin bottom-left.
  glm::vec2 position{0.0f};
  /// Movement since the last frame.
  glm::vec2 delta{0.0f};
  glm::vec2 pressPosition{0.0f};
  /// The top-most object under the pointer.
  Handle<GameObject> pointerEnter;
  /// The object that took the press (it gets the click).
  Handle<GameObject> pointerPress;
  /// The object under the press itself.
  Handle<GameObject> rawPointerPress;
  /// The object that gets the drag events (a ScrollRect, a Scrollbar).
  Handle<GameObject> pointerDrag;
  bool dragging = false;
  /// Still a click: released on the pressed object without a drag in between.
  bool eligibleForClick = false;
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

}  // namespace qv::ui
