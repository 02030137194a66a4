#pragma once
// TeachPanel: the aiming hint for a player who has never aimed — a hand that sweeps
// 100 px leftwards over the hero, again and again, until the hero's first aim hides
// the panel for good (the stored "teach" turns 1).

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
template <class T>
class MessageTable;
namespace ui {
class Image;
}
}  // namespace qv

namespace qv::game {

class TeachPanel : public Component {
  QV_COMPONENT(TeachPanel)

 public:
  /// The hand is placed this long after the hint becomes visible.
  static constexpr float kPlaceDelay = 0.5f;

  /// The hand.
  Handle<ui::Image> shou3;
  glm::vec2 _from{0.0f};
  glm::vec2 _target{0.0f};
  float _moveTime = 1.5f;
  float _timeCount = 0;

  /// Puts the sweep over the hero (nothing once the player has aimed).
  void shou();

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<TeachPanel>& m);
  void OnEnable() override;
  void Update() override;
};

}  // namespace qv::game
