#pragma once
// CanvasGroup: fades and blocks a whole subtree of the UI at once.

#include "engine/ui/ui_behaviour.h"

namespace qv::ui {

class CanvasGroup : public UiBehaviour {
  QV_COMPONENT(CanvasGroup)

 public:
  /// Multiplies the alpha of every graphic below.
  float alpha = 1.0f;
  /// False makes every control below non-interactable.
  bool interactable = true;
  /// False hides the subtree from hit tests (clicks go through it).
  bool blocksRaycasts = true;
  /// Starts afresh instead of combining with the groups above.
  bool ignoreParentGroups = false;

  uint32_t uiKinds() const override { return kCanvasGroup; }
  void Reflect(Reflector& r) override;
};

}  // namespace qv::ui
