#pragma once
// ContentSizeFitter: sizes its own rect to what its layout elements ask for
// (a list's content grows with its items, a label with its text).

#include "engine/ui/layout_element_interface.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_codecs.h"

namespace qv::ui {

class ContentSizeFitter : public UiBehaviour, public ILayoutController {
  QV_COMPONENT(ContentSizeFitter)

 public:
  enum class FitMode { Unconstrained, MinSize, PreferredSize };

  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }
  bool isSelfController() const override { return true; }

  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Reflector& r) override;

 private:
  void Fit(int axis);
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(ContentSizeFitter::FitMode, "Unconstrained", "MinSize", "PreferredSize")
