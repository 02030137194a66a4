#pragma once
// Coins: a text that always shows the player's coins.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::ui {
class Text;
}

namespace qv::game {

class Coins : public Component {
  QV_COMPONENT(Coins)

 public:
  Handle<ui::Text> coinsText;

  void Reflect(Reflector& r) override;
  void Update() override;
};

}  // namespace qv::game
