#pragma once
// AppleEndPanel: the result screen of an apple game — the apples hit, the best count
// of this run and the coins they paid (already credited by the mode). From it the
// player doubles the coins by a rewarded advertisement, plays another game or goes
// back to the menu.
//
// The doubling comes back from the bridge (SDK.BuySuccess, reward "7" in APPLE mode)
// as the registered method "SDKchangeShowAddcoins" of the open screen.

#include "game/screens/score_end_panel.h"

namespace qv {
template <class T>
class MessageTable;
}  // namespace qv

namespace qv::game {

class AppleEndPanel : public ScoreEndPanel {
  QV_COMPONENT(AppleEndPanel)

 public:
  /// The best apple count so far.
  Handle<ui::Text> bestText;
  /// Doubles the coins by advertisement.
  Handle<ui::Image> appleDoubleAddGold;

  /// Opens the screen; `coins` are already in the profile.
  void Show(int apple, int coins);

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<AppleEndPanel>& m);

 protected:
  const Handle<ui::Image>& DoubleButton() const override { return appleDoubleAddGold; }
};

}  // namespace qv::game
