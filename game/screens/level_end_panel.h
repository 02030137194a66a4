#pragma once
// LevelEndPanel: the result screen of a campaign battle. Its faces are a win, a dead
// hero and a hero out of arrows. From it the player revives the hero or buys an
// arrow supply (for coins or by a rewarded advertisement) and plays on, doubles a
// win's coins by advertisement, goes on to the next level or back to the menu.
//
// Rewarded advertisements come back through the bridge (SDK.BuySuccess), which calls
// the registered "SDKchange..." methods of the live screen.
//
// Besides the screen's own buttons the dead-hero face offers the share-to-revive
// dialog (btnShare) while a share channel is installed and the battle has not been
// revived by sharing.

#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
class Sprite;
template <class T>
class MessageTable;
namespace ui {
class Image;
class Text;
class Button;
}  // namespace ui
}  // namespace qv

namespace qv::game {

class LevelEndPanel : public Component {
  QV_COMPONENT(LevelEndPanel)

 public:
  static constexpr int kRelivePrice = 40;
  static constexpr int kSupplyPrice = 20;
  static constexpr int kReliveAd = 12;
  static constexpr int kSupplyAd = 11;
  static constexpr int kDoubleCoinsAd = 7;
  static constexpr const char* kWinBanner = "LevelEndPanel/level-win-gameover";
  static constexpr const char* kFailBanner = "LevelEndPanel/level-fail-gameover";

  /// The banner; its sprite is the win or the fail banner.
  Handle<ui::Image> bg;
  /// Shown only when a dead hero is offered no relive.
  Handle<ui::Text> titleText;
  /// The coin line on a win, the reason on a loss.
  Handle<ui::Text> coinsText;
  Handle<ui::Button> btnNext;
  Handle<ui::Button> btnRelive;
  Handle<ui::Button> btnSupply;
  Handle<ui::Button> btnMenu;
  /// Plays the lost level again (fail faces only).
  Handle<ui::Button> btnRetry;
  /// Doubles the win's coins by advertisement.
  Handle<ui::Image> btnAddGold;
  /// The two supply choices: coins, advertisement.
  Handle<GameObject> SupplyArrowPanel;
  /// The two relive choices: coins, advertisement.
  Handle<GameObject> ReliveAdGoldPanel;
  /// The win's three stars, lit or dim, over the banner.
  std::vector<Handle<ui::Image>> stars;
  /// Opens the share-to-revive dialog (dead-hero face only).
  Handle<ui::Button> btnShare;

  /// The coins the level credited for this win; the doubling adds them once more.
  int addcoins = 0;
  /// The menu button's place as laid out; centred is (0, y).
  glm::vec2 btnMenuPos{0.0f};

  void ShowSuccess(int score, int coins);
  /// Lights `n` of the three stars over the win banner (0: none shown).
  void ShowStars(int n);
  void ShowFail(bool isDead);

  void ButtonNext_Click();
  void ButtonRelive_Click();
  /// Closes the relive choice if it is open, the face's buttons back (the share
  /// dialog takes its place: one revive dialog at a time).
  void CloseReliveChoice();
  void ButtonSupply_Click();
  void ButtonMenu_Click();
  void ButtonRetry_Click();
  void addGold();
  void ReliveforGold();
  void ReliveforAD();
  void GoldBuyArrow();
  void forADaddArrow();

  // Rewards from the bridge.
  void SDKchangeShowAddcoins();
  void SDKchangeShowAddArrow();
  void SDKchangeReliveforAD();

  // Close callbacks of the notices.
  void ReliveForCloseMessage();
  void AddArrowForMessage();

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<LevelEndPanel>& m);
  void Awake() override;

 private:
  void SetBanner(const char* path);
  void PlaceMenu(bool centred);
  /// The way out by `pressed`: false for a second press; else the click, the button
  /// locked, normal time and no tweens left.
  bool Leave(const Handle<ui::Button>& pressed);
  /// Spreads the fail face's bottom row (menu, retry and the relive or supply offer)
  /// evenly; the retry goes and comes with the menu button.
  void LayOutFailRow();
  bool failFace_ = false;
  float buttonWidth_ = 400.0f;
  /// Back to the battle: every panel closed, the HUD up and refreshed.
  void ReturnToBattle();
  void Notice(const std::string& text, bool isShare, void (LevelEndPanel::*callback)());
};

}  // namespace qv::game
