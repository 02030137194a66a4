#pragma once
// PVPMatchPanel: covers the battlefield while the duel looks for an opponent — a
// running seconds counter and two player slots cycling random hero pictures —
// then shows both players as the server listed them.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "protocol/messages.h"

namespace qv {
class Sprite;
}  // namespace qv

namespace qv::ui {
class Image;
class Text;
}  // namespace qv::ui

namespace qv::game {

class PVPMatchPanel : public Component {
  QV_COMPONENT(PVPMatchPanel)

 public:
  static constexpr float kCycleSeconds = 0.2f;

  Handle<ui::Image> imageTitle1;  // while matching
  Handle<ui::Image> imageTitle2;  // once matched
  Handle<ui::Text> textPlayer1;
  Handle<ui::Text> textPlayer2;
  Handle<ui::Image> imagePlayer1;
  Handle<ui::Image> imagePlayer2;
  /// Pictures cycled while matching.
  std::vector<std::shared_ptr<Sprite>> sprites;
  Handle<ui::Text> textTimer;

  /// Stops the cycling and shows the two entries in the order given.
  void SetPlayers(const std::vector<protocol::FighterEntry>& heros);

  void Start() override;
  void Reflect(Reflector& r) override;

 private:
  Routine Animate();
  void ShowSlot(const protocol::FighterEntry& entry, const Handle<ui::Text>& text,
                const Handle<ui::Image>& image);

  RoutineHandle animation_;
};

}  // namespace qv::game
