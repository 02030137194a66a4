#pragma once
// EventSystem: routes the pointer to the UI, once per frame after Update.
//
// It hit-tests the canvases at the pointer (top-most first: later siblings
// over earlier ones, higher sortingOrder over lower) and sends the events
// of pointer_event_data.h:
// - enter/exit as the object under the pointer changes;
// - down to the pressed object, and it becomes the press target;
// - a click when the pointer is released over the same target it pressed;
// - drags to the nearest drag handler above the pressed object (a
//   ScrollRect) once the pointer moved pixelDragThreshold pixels; a drag
//   that starts cancels the click.
// The selected object (a focused InputField) changes on every press.
//
// Game code that reads the pointer itself asks IsPointerOverGameObject()
// to leave presses on the UI alone. It hit-tests the pointer as it is this
// frame when asked, so the answer holds wherever in the frame it is asked.

#include <vector>

#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/ui/pointer_event_data.h"

namespace qv::ui {

class EventSystem : public System {
 public:
  /// The current world's (made on first use); null without a world.
  static EventSystem* current();

  /// A UI graphic that takes hits is under the pointer this frame.
  bool IsPointerOverGameObject();
  /// The top-most UI object under the pointer this frame, or null.
  GameObject* pointerOverGameObject();

  GameObject* currentSelectedGameObject() const { return selected_.Get(); }
  /// Deselects the old object (OnDeselect) and selects the new one (OnSelect).
  void SetSelectedGameObject(GameObject* object);

  /// Pixels the pointer must move while pressed before a drag starts.
  float pixelDragThreshold = 10.0f;

  /// The press being tracked (tests, tools).
  const PointerEventData& pointer() const { return data_; }

  void OnUpdate() override;

  /// Runs one pass of pointer processing (the frame does it in OnUpdate).
  void Process();

 private:
  void UpdateHover(GameObject* over);
  void Press(GameObject* over);
  void Move();
  void Release(GameObject* over);

  PointerEventData data_;
  std::vector<Handle<GameObject>> hovered_;  // the object under the pointer and its ancestors
  Handle<GameObject> selected_;
  bool pressed_ = false;
};

}  // namespace qv::ui
