#pragma once
// AppleEndPanel: the result screen of an apple game — the apples hit, the best count
// of this run and the coins they paid (already credited by the mode). From it the
// player doubles the coins by a rewarded advertisement, plays another game or goes
// back to the menu.
//
// The doubling comes back from the bridge (SDK.BuySuccess, reward "7" in APPLE mode)
// as the registered method "SDKchangeShowAddcoins" of the open screen.

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
template <class T>
class MessageTable;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace qv

namespace qv::game {

class AppleEndPanel : public Component {
  QV_COMPONENT(AppleEndPanel)

 public:
  static constexpr int kDoubleCoinsAd = 7;

  /// The number of apples hit.
  Handle<ui::Text> titleText;
  /// The best apple count so far.
  Handle<ui::Text> bestText;
  Handle<ui::Text> coinsText;
  /// Doubles the coins by advertisement.
  Handle<ui::Image> appleDoubleAddGold;

  /// The coins the game credited; the doubling adds them once more.
  int addcoins = 0;

  /// Opens the screen; `coins` are already in the profile.
  void Show(int apple, int coins);

  void ButtonMenu_Click();
  /// Another apple game.
  void ButtonContinue_Click();
  void addGold();
  /// Reward "7": the coins once more.
  void SDKchangeShowAddcoins();

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<AppleEndPanel>& m);
};

}  // namespace qv::game
