/*
 * Keeps an on/off state in step with its graphic, its listeners and its group. Clicks and both
 * public setters go through Set, which applies the group's rule before changing anything.
 * Membership follows activity: OnEnable joins the group and OnDisable leaves it.
 */
#include "engine/ui/toggle.h"

#include "engine/core/registry.h"
#include "engine/ui/toggle_group.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(Toggle)

ToggleGroup* Toggle::group() const { return group_.Get(); }

void Toggle::SetGroup(ToggleGroup* g) {
  if (ToggleGroup* old = group_.Get()) old->Remove(this);
  group_ = g;
  // An inactive toggle only remembers the group; OnEnable adds it later.
  if (g && IsActive()) {
    g->Add(this);
    if (isOn_) g->NotifyToggleOn(this, true);
  }
}

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
  if (isOn_ == value) return;
  ToggleGroup* g = group_.Get();
  // The last one on in a group that forbids none stays on.
  if (!value && g && IsActive() && !g->allowSwitchOff && g->AnyTogglesOn() &&
      g->ActiveToggles().size() == 1)
    return;
  // Stored before any callback runs, so listeners read the new state. The group's other toggles
  // report false before this one reports true.
  isOn_ = value;
  if (value && g && IsActive()) g->NotifyToggleOn(this, notify);
  ShowGraphic(toggleTransition == ToggleTransition::None);
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic(bool instant) {
  if (Graphic* g = graphic.Get())
    g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!IsActive() || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* g = group_.Get()) {
    g->Add(this);
    if (isOn_) g->NotifyToggleOn(this, true);
  }
  // Jumps straight to the current state, so enabling shows no fade.
  ShowGraphic(true);
}

void Toggle::OnDisable() {
  if (ToggleGroup* g = group_.Get()) g->Remove(this);
  Selectable::OnDisable();
}

void Toggle::Reflect(Reflector& r) {
  Selectable::Reflect(r);
  r.Field("isOn", isOn_);
  r.Field("toggleTransition", toggleTransition);
  r.Field("graphic", graphic);
  r.Field("group", group_);
  r.Field("onValueChanged", onValueChanged);
}

}  // namespace qv::ui
