/*
 * Tracks the toggles that joined and switches the others off when one turns on. Toggle drives it
 * through Add, Remove and NotifyToggleOn; the handles do not own the toggles.
 */
#include "engine/ui/toggle_group.h"

#include <algorithm>

#include "engine/core/registry.h"
#include "engine/ui/toggle.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(ToggleGroup)

void ToggleGroup::Add(Toggle* t) {
  for (const auto& h : toggles_)
    if (h.Get() == t) return;
  toggles_.emplace_back(t);
}

void ToggleGroup::Remove(Toggle* t) {
  // Handles whose toggle is gone are dropped along the way.
  std::erase_if(toggles_, [t](const Handle<Toggle>& h) { return !h || h.Get() == t; });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> on;
  for (const auto& h : toggles_)
    if (Toggle* t = h.Get(); t && t->isOn()) on.push_back(t);
  return on;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

void ToggleGroup::NotifyToggleOn(Toggle* on, bool sendCallback) {
  for (const auto& h : toggles_) {
    Toggle* t = h.Get();
    if (!t || t == on || !t->isOn()) continue;
    // Written directly rather than through Set, whose last-one-on check is not wanted here.
    t->isOn_ = false;
    t->ShowGraphic(t->toggleTransition == Toggle::ToggleTransition::None);
    if (sendCallback) t->onValueChanged.Invoke(false);
  }
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  bool old = allowSwitchOff;
  // Without this, Set would refuse to switch off the last toggle that is on.
  allowSwitchOff = true;
  for (Toggle* t : ActiveToggles()) {
    if (sendCallback)
      t->SetIsOn(false);
    else
      t->SetIsOnWithoutNotify(false);
  }
  allowSwitchOff = old;
}

void ToggleGroup::Reflect(Reflector& r) { r.Field("allowSwitchOff", allowSwitchOff); }

}  // namespace qv::ui
