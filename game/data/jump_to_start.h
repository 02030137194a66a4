#pragma once
// JumpToStart: holds the splash for tweenTime seconds, then asks for the "Login"
// scene a second later (about three seconds in all) while the tables load behind it.

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/text.h"

namespace qv::game {

class JumpToStart : public Component {
  QV_COMPONENT(JumpToStart)

 public:
  float timer = 0;
  float tweenTime = 2;
  /// A text of the splash; set in the scene, left as it is here.
  Handle<ui::Text> tips;

  /// Opens "Login", replacing everything not kept across loads.
  void Jump();

  void Reflect(Reflector& r) override;
  void Update() override;
};

}  // namespace qv::game
