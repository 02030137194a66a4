#pragma once
// PVPEndPanel: the result of a duel — a victory or defeat title, the coins earned
// (25 for a win, already credited by the duel) and a sentence about the opponent.
// A win's coins double once by a rewarded advertisement (reward "7" in PVP mode
// comes back as "SDKchangeShowAddcoins"); the player goes back to the menu or
// into the next duel.

#include <memory>
#include <string>

#include "game/screens/score_end_panel.h"

namespace qv {
class Sprite;
template <class T>
class MessageTable;
}  // namespace qv

namespace qv::game {

class PVPEndPanel : public ScoreEndPanel {
  QV_COMPONENT(PVPEndPanel)

 public:
  std::shared_ptr<Sprite> victory;
  std::shared_ptr<Sprite> fail;
  Handle<ui::Image> titleImage;
  Handle<ui::Text> contentText;
  Handle<ui::Image> PVPdoubleAddGold;

  /// Opens the screen; a win's `coins` are already in the profile.
  void Show(bool win, const std::string& otherName, int coins);

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<PVPEndPanel>& m);

 protected:
  const Handle<ui::Image>& DoubleButton() const override { return PVPdoubleAddGold; }
};

}  // namespace qv::game
