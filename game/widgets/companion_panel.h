#pragma once
// CompanionPanel: shows another panel whenever this one shows, and hides it with this
// one. The menu's coin bar ("ModePanel") rides along with the main panel this way: the
// menu code hides it with the other panels but never shows it itself.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::game {

class CompanionPanel : public Component {
  QV_COMPONENT(CompanionPanel)

 public:
  Handle<GameObject> companion;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace qv::game
