#pragma once
// UIGiftItem: keeps the gold-gift badge's rays turning. On the sign-in badge the rays go
// out once today's sign-in is claimed, so the glow only calls while there is something
// to take.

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
  /// The sign-in badge: hide goldGiftBg while today's sign-in is claimed.
  bool signIn = false;

  void Reflect(Reflector& r) override;
  void Update() override;

 private:
  float sinceCheck_ = 1e9f;
};

}  // namespace qv::game
