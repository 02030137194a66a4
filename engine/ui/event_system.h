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
// Keys and gamepads move a focus over the controls a pointer could press
// now (shown, interactable, not covered by another graphic): Tab and
// Shift+Tab in reading order, the arrows and the d-pad to the nearest control
// that way; Enter or the pad's A presses the focused control. The focus is
// drawn as a frame around the control, and a pointer press hides it again.
// Game code that drives something else with the arrows this frame (the hero's
// aim) claims them first, and only Tab moves the focus then.
//
// Game code that reads the pointer itself asks IsPointerOverGameObject()
// to leave presses on the UI alone. It hit-tests the pointer as it is this
// frame when asked, so the answer holds wherever in the frame it is asked.

#include <cstdint>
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

  /// The control the keys have focused, or null (a pointer press clears it).
  GameObject* keyboardFocus() const { return focus_.Get(); }
  /// Focuses a control, scrolling its list to show it.
  void SetKeyboardFocus(GameObject* control);
  /// This frame the arrows and the d-pad belong to the game, not to the focus.
  void ClaimDirectionKeys() { directionsClaimed_ = true; }
  /// The controls a pointer could press now, in reading order (top row first).
  std::vector<GameObject*> ReachableControls();

  /// Selectables add themselves while enabled.
  void RegisterSelectable(Component* selectable);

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
  void Navigate();
  bool Reachable(GameObject* control);

  PointerEventData data_;
  std::vector<Handle<GameObject>> hovered_;  // the object under the pointer and its ancestors
  Handle<GameObject> selected_;
  bool pressed_ = false;
  std::vector<Handle<Component>> selectables_;
  Handle<GameObject> focus_;
  bool directionsClaimed_ = false;
  int64_t deselectedFrame_ = -1;
};

}  // namespace qv::ui
