/*
 * Turns pointer, selection and interactability into one visible state. The event handlers update
 * flags and call ApplyState, which derives the state afresh through currentSelectionState and
 * passes it to the target graphic as a tint or an override sprite. ApplyState also remembers what
 * it showed, so Update can notice a change that came without an event. Awake fills in the target
 * graphic, which must be there before OnEnable shows the first state.
 */
#include "engine/ui/selectable.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"

namespace qv::ui {

void ColorBlock::Reflect(Reflector& r) {
  r.Field("normalColor", normalColor);
  r.Field("highlightedColor", highlightedColor);
  r.Field("pressedColor", pressedColor);
  r.Field("selectedColor", selectedColor);
  r.Field("disabledColor", disabledColor);
  r.Field("colorMultiplier", colorMultiplier);
  r.Field("fadeDuration", fadeDuration);
}

void SpriteState::Reflect(Reflector& r) {
  r.Field("highlightedSprite", highlightedSprite);
  r.Field("pressedSprite", pressedSprite);
  r.Field("selectedSprite", selectedSprite);
  r.Field("disabledSprite", disabledSprite);
}

// Walks from this object up to the root, so the nearest CanvasGroup is asked first. A group's own
// interactable is tested before its ignoreParentGroups: an interactable group that ignores its
// parents gives true even under a group that is off, while one that is off gives false either way.
// Disabled groups are passed over.
bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  for (Transform* t = transform(); t; t = t->parent()) {
    for (const auto& c : t->gameObject()->components()) {
      auto* g = dynamic_cast<CanvasGroup*>(c.get());
      if (!g || !g->enabled()) continue;
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) return true;
    }
  }
  return true;
}

// The order of the tests is the priority. A press selects the control too, so after release it
// shows Selected, not Highlighted, even with the pointer still over it.
Selectable::SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (selected_) return SelectionState::Selected;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Image* Selectable::image() const { return dynamic_cast<Image*>(targetGraphic.Get()); }

void Selectable::ApplyState(bool instant) {
  SelectionState state = currentSelectionState();
  // Recorded before the graphic is looked up, so a control without one counts as shown and Update
  // does not retry every frame.
  shownState_ = state;
  shown_ = true;
  switch (transition) {
    case Transition::None: break;
    case Transition::ColorTint: {
      Graphic* g = targetGraphic.Get();
      if (!g) break;
      Color c = colors.normalColor;
      switch (state) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Selected: c = colors.selectedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
      }
      // The multiplier scales alpha as well: an alpha of 0.5 with a multiplier of 2 is passed on
      // as 1.
      Color tinted{c.r * colors.colorMultiplier, c.g * colors.colorMultiplier,
                   c.b * colors.colorMultiplier, c.a * colors.colorMultiplier};
      g->CrossFadeColor(tinted, instant ? 0.0f : colors.fadeDuration, true, true);
      break;
    }
    case Transition::SpriteSwap: {
      Image* img = image();
      if (!img) break;
      // Stays null for Normal and for a state with no sprite set; assigning null then removes the
      // override left by the previous state.
      std::shared_ptr<Sprite> s;
      switch (state) {
        case SelectionState::Normal: break;
        case SelectionState::Highlighted: s = spriteState.highlightedSprite; break;
        case SelectionState::Pressed: s = spriteState.pressedSprite; break;
        case SelectionState::Selected: s = spriteState.selectedSprite; break;
        case SelectionState::Disabled: s = spriteState.disabledSprite; break;
      }
      img->overrideSprite = std::move(s);
      break;
    }
  }
}

void Selectable::OnPointerEnter(PointerEventData&) {
  pointerInside_ = true;
  ApplyState(false);
}

// Leaves pointerDown_ alone, so a press dragged off the control still shows Pressed until
// OnPointerUp.
void Selectable::OnPointerExit(PointerEventData&) {
  pointerInside_ = false;
  ApplyState(false);
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (!IsInteractable()) return;
  if (World* w = world()) w->GetSystem<EventSystem>().SetSelectedGameObject(gameObject());
  pointerDown_ = true;
  ApplyState(false);
}

// Has no interactable test, so a control switched off while held does not keep its press.
void Selectable::OnPointerUp(PointerEventData&) {
  pointerDown_ = false;
  ApplyState(false);
}

void Selectable::OnSelect() {
  selected_ = true;
  ApplyState(false);
}

void Selectable::OnDeselect() {
  selected_ = false;
  ApplyState(false);
}

void Selectable::Awake() {
  UiBehaviour::Awake();
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  ApplyState(true);
  if (World* w = world()) w->GetSystem<EventSystem>().RegisterSelectable(this);
}

// Clears the pointer flags here so that no stale hover or press shows when the control is enabled
// again. The event system's selection is dropped only if it still points at this object; otherwise
// a selection that has moved on would be lost.
void Selectable::OnDisable() {
  pointerInside_ = pointerDown_ = false;
  if (World* w = world(); w && selected_)
    if (auto* es = w->FindSystem<EventSystem>();
        es && es->currentSelectedGameObject() == gameObject())
      es->SetSelectedGameObject(nullptr);
  selected_ = false;
  ApplyState(true);
}

void Selectable::Update() {
  // interactable is a plain field, and CanvasGroups change on their own.
  if (!shown_ || currentSelectionState() != shownState_) ApplyState(false);
}

void Selectable::Reflect(Reflector& r) {
  r.Field("interactable", interactable);
  r.Field("transition", transition);
  r.Field("targetGraphic", targetGraphic);
  r.Field("colors", colors);
  r.Field("spriteState", spriteState);
}

}  // namespace qv::ui
