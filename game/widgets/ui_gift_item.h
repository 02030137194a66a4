#pragma once
// UIGiftItem: keeps the gold-gift badge's rays turning.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::game {

class UIGiftItem : public Component {
  QV_COMPONENT(UIGiftItem)

 public:
  /// Degrees the badge turns each frame.
  static constexpr float kStep = -3.0f;
  /// The badge behind the gift, set in the layout.
  Handle<GameObject> goldGiftBg;

  void Reflect(Reflector& r) override;
  void Update() override;
};

}  // namespace qv::game
