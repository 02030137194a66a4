#pragma once
// LayoutElement: sizes an element states for the layout groups, over what
// its graphics would say (-1: no say). ignoreLayout takes it out of its
// parent's layout group altogether.

#include "engine/ui/layout_element_interface.h"
#include "engine/ui/ui_behaviour.h"

namespace qv::ui {

class LayoutElement : public UiBehaviour, public ILayoutElement {
  QV_COMPONENT(LayoutElement)

 public:
  bool ignoreLayout = false;
  float minWidthValue = -1, minHeightValue = -1;
  float preferredWidthValue = -1, preferredHeightValue = -1;
  float flexibleWidthValue = -1, flexibleHeightValue = -1;

  float minWidth() override { return minWidthValue; }
  float preferredWidth() override { return preferredWidthValue; }
  float flexibleWidth() override { return flexibleWidthValue; }
  float minHeight() override { return minHeightValue; }
  float preferredHeight() override { return preferredHeightValue; }
  float flexibleHeight() override { return flexibleHeightValue; }
  int layoutPriority() const override { return 1; }

  void Reflect(Reflector& r) override;
};

}  // namespace qv::ui
