#pragma once
// ToggleGroup: keeps at most one of its toggles on (exactly one unless allowSwitchOff).

#include <vector>

#include "engine/core/handle.h"
#include "engine/ui/ui_behaviour.h"

namespace qv::ui {

class Toggle;

class ToggleGroup : public UiBehaviour {
  QV_COMPONENT(ToggleGroup)

 public:
  /// Lets the last toggle that is on be switched off.
  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool sendCallback = true);

  void Reflect(Reflector& r) override;

 private:
  friend class Toggle;
  void Add(Toggle* t);
  void Remove(Toggle* t);
  /// Turns the others off.
  void NotifyToggleOn(Toggle* t, bool sendCallback);

  std::vector<Handle<Toggle>> toggles_;
};

}  // namespace qv::ui
