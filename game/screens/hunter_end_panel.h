#pragma once
// HunterEndPanel: the result screen of a hunter game — the birds shot and the coins
// they paid (already credited by the mode). From it the player doubles the coins by a
// rewarded advertisement, plays another game or goes back to the menu.
//
// The doubling comes back from the bridge (SDK.BuySuccess, reward "7" in HUNTER
// mode) as the registered method "SDKchangeShowAddcoins" of the open screen.

#include <string>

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

class HunterEndPanel : public Component {
  QV_COMPONENT(HunterEndPanel)

 public:
  static constexpr int kDoubleCoinsAd = 7;

  /// The number of birds shot.
  Handle<ui::Text> titleText;
  Handle<ui::Text> coinsText;
  /// Doubles the coins by advertisement.
  Handle<ui::Image> hunterDoubleAddGold;

  /// The coins the game credited; the doubling adds them once more.
  int addcoins = 0;

  /// Opens the screen; `coins` are already in the profile.
  void Show(int bird, int coins);

  void ButtonMenu_Click();
  /// Another hunter game.
  void ButtonContinue_Click();
  void addGold();
  /// Reward "7": the coins once more.
  void SDKchangeShowAddcoins();

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<HunterEndPanel>& m);
};

}  // namespace qv::game
