#pragma once
// Toggle: an on/off switch (the sound toggle). A click flips it; its
// graphic (the check mark) shows while it is on. In a ToggleGroup only one
// toggle is on at a time.

#include "engine/core/handle.h"
#include "engine/ui/pointer_event_data.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
  QV_COMPONENT(Toggle)

 public:
  enum class ToggleTransition { None, Fade };

  ToggleTransition toggleTransition = ToggleTransition::Fade;
  /// Shown while on.
  Handle<Graphic> graphic;
  UiEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  /// Changes the state and runs onValueChanged when it changed.
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);

  ToggleGroup* group() const;
  void SetGroup(ToggleGroup* group);

  void OnPointerClick(PointerEventData& e) override;

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Reflector& r) override;

 private:
  friend class ToggleGroup;
  void Set(bool value, bool notify);
  void ShowGraphic(bool instant);

  bool isOn_ = true;
  Handle<ToggleGroup> group_;
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(Toggle::ToggleTransition, "None", "Fade")
