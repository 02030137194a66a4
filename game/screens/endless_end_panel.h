#pragma once
// EndlessEndPanel: the result screen of an endless run, shown at each death of the
// hero — this run's score, the best score from before the run and the run's coins so
// far. From it the player relives the hero (for coins or by a rewarded advertisement)
// and the run goes on with its score, doubles the coins of this death by
// advertisement, or goes back to the menu.
//
// Rewards come back from the bridge (SDK.BuySuccess) as the registered methods of the
// open screen: "SDKchangeShowAddcoins" (reward "7" in ENDLESS mode) and
// "SDKchangeEndlessReliveforAD" (reward "12" in ENDLESS mode).
//
// The doubling looks its coin line and its button up again by their paths,
// kCoinsTextPath and kAddGoldPath under the screen, so the layout must have them.

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
template <class T>
class MessageTable;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui
}  // namespace qv

namespace qv::game {

class EndlessEndPanel : public Component {
  QV_COMPONENT(EndlessEndPanel)

 public:
  static constexpr int kRelivePrice = 40;
  static constexpr int kReliveAd = 12;
  static constexpr int kDoubleCoinsAd = 7;
  static constexpr const char* kCoinsTextPath = "ImageBackground/Image3/TextCoins";
  static constexpr const char* kAddGoldPath = "ImageBackground/addGold";

  Handle<ui::Text> scoreText;
  Handle<ui::Text> bestScoreText;
  Handle<ui::Text> coinsText;
  /// Doubles this death's coins by advertisement.
  Handle<ui::Image> endlessDoubleAddGold;
  Handle<ui::Button> BtnMenu;
  /// Opens the relive choice.
  Handle<ui::Button> BtnRelive;
  /// The two relive choices: coins, advertisement.
  Handle<GameObject> ReliveEndlessPanel;

  /// The run's coins so far; the doubling adds them once more.
  int addcoins = 0;
  /// The menu button's place as laid out; centred is (0, y).
  glm::vec2 btnMenuPos{0.0f};

  /// Shown beside the best score when this run set it.
  Handle<GameObject> newRecordMark;

  /// Opens the screen; `coins` are already in the profile, and so is the best score,
  /// this run's included; `newRecord` marks a run that raised it.
  void Show(int score, int coins, bool newRecord = false);

  void ButtonRelive_Click();
  void EndlessReliveforGold();
  void EndlessReliveforAD();
  void ButtonMenu_Click();
  void addGold();

  // Rewards from the bridge.
  void SDKchangeShowAddcoins();
  void SDKchangeEndlessReliveforAD();
  /// Close callback of the advertisement relive's notice.
  void ReliveEndlessForMessage();

  void Reflect(Reflector& r) override;
  static void RegisterMessages(MessageTable<EndlessEndPanel>& m);
  void Awake() override;

 private:
  /// The doubling button, the menu and the relive buttons back; the choice closed.
  void RestoreButtons();
};

}  // namespace qv::game
