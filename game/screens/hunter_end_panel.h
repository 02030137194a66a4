#pragma once
// HunterEndPanel: the result screen of a hunter game — the birds shot and the coins
// they paid (already credited by the mode). From it the player doubles the coins by a
// rewarded advertisement, plays another game or goes back to the menu.
//
// The doubling comes back from the bridge (SDK.BuySuccess, reward "7" in HUNTER
// mode) as the registered method "SDKchangeShowAddcoins" of the open screen.

#include "game/screens/score_end_panel.h"

namespace qv {
template <class T>
class MessageTable;
}  // namespace qv

namespace qv::game {

class HunterEndPanel : public ScoreEndPanel {
  QV_COMPONENT(HunterEndPanel)

 public:
  /// Doubles the coins by advertisement.
  Handle<ui::Image> hunterDoubleAddGold;

  /// Opens the screen; `coins` are already in the profile.
  void Show(int bird, int coins);

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<HunterEndPanel>& m);

 protected:
  const Handle<ui::Image>& DoubleButton() const override { return hunterDoubleAddGold; }
};

}  // namespace qv::game
