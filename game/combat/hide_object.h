#pragma once
// HideObject: switches its own object off a moment after it is switched on
// (short-lived pop-ups and effects). The wait is game time: a pause holds it.

#include "engine/core/component.h"

namespace qv::game {

class HideObject : public Component {
  QV_COMPONENT(HideObject)

 public:
  /// Seconds before the object switches itself off; 0 or less hides at once.
  float delay = 1;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void Hide();
};

}  // namespace qv::game
