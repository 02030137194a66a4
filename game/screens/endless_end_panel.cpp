/*
 * Shows an endless run's result and carries out the player's choice of relive, doubling or menu.
 * Show keeps the coins in addcoins for a later doubling. The relive button swaps the normal
 * buttons for a choice: coins relive at once, while an advertisement goes out through SDK and
 * comes back as SDKchangeEndlessReliveforAD, whose notice relives when closed. Both ways hide the
 * screen, call the battle manager and put the buttons back for the next death.
 */
#include "game/screens/endless_end_panel.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/battle/battle_manager.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/screens/message_panel.h"
#include "game/screens/screen_util.h"
#include "game/screens/ui_battle.h"
#include "game/data/scene_loader.h"

namespace qv::game {

QV_REGISTER_COMPONENT(EndlessEndPanel)

namespace {

// A text missing from the layout is skipped, so the other lines are still filled.
void SetText(const Handle<ui::Text>& text, const std::string& value) {
  if (ui::Text* t = text.Get()) t->text = value;
}

void Relive() {
  if (BattleManager* manager = BattleManager::Instance()) manager->Relive();
}

}  // namespace

void EndlessEndPanel::Reflect(Reflector& r) {
  r.Field("scoreText", scoreText);
  r.Field("bestScoreText", bestScoreText);
  r.Field("newRecordMark", newRecordMark);
  r.Field("coinsText", coinsText);
  r.Field("endlessDoubleAddGold", endlessDoubleAddGold);
  r.Field("BtnMenu", BtnMenu);
  r.Field("BtnRelive", BtnRelive);
  r.Field("ReliveEndlessPanel", ReliveEndlessPanel);
}

void EndlessEndPanel::RegisterMessages(MessageTable<EndlessEndPanel>& m) {
  m.Add("ButtonRelive_Click", &EndlessEndPanel::ButtonRelive_Click);
  m.Add("EndlessReliveforGold", &EndlessEndPanel::EndlessReliveforGold);
  m.Add("EndlessReliveforAD", &EndlessEndPanel::EndlessReliveforAD);
  m.Add("ButtonMenu_Click", &EndlessEndPanel::ButtonMenu_Click);
  m.Add("addGold", &EndlessEndPanel::addGold);
  m.Add("SDKchangeShowAddcoins", &EndlessEndPanel::SDKchangeShowAddcoins);
  m.Add("SDKchangeEndlessReliveforAD", &EndlessEndPanel::SDKchangeEndlessReliveforAD);
  m.Add("ReliveEndlessForMessage", &EndlessEndPanel::ReliveEndlessForMessage);
}

// Keeps the laid-out place, because Show moves the menu button and needs it to put the button
// back.
void EndlessEndPanel::Awake() {
  if (ui::Button* menu = BtnMenu.Get())
    if (auto* rt = menu->gameObject()->GetComponent<ui::RectTransform>())
      btnMenuPos = rt->anchoredPosition();
}

void EndlessEndPanel::Show(int score, int coins, bool newRecord) {
  addcoins = coins;
  gameObject()->SetActive(true);
  SetText(scoreText, "当前得分: <color=#00EE00>" + std::to_string(score) + "</color>");
  SetText(bestScoreText, "历史最高: <color=#00EEEE>" +
                             std::to_string(UserData::Instance().bestScore) + "</color>");
  if (GameObject* mark = newRecordMark.Get()) mark->SetActive(newRecord);
  SetText(coinsText, "获得金币: <color=#FF8E00>" + std::to_string(coins) + "</color>");
  bool offer = UserData::Instance().isOpenReliveBtn;
  ShowObject(BtnRelive, offer);
  ui::Button* menu = BtnMenu.Get();
  // Without the relive button the menu button stands alone, so it is centred: laid out at (150,
  // -200), it goes to (0, -200). With the offer it returns to btnMenuPos, undoing an earlier
  // centring.
  if (auto* rt = menu ? menu->gameObject()->GetComponent<ui::RectTransform>() : nullptr)
    rt->SetAnchoredPosition(offer ? btnMenuPos : glm::vec2(0.0f, btnMenuPos.y));
}

// ---- relive ------------------------------------------------------------------

void EndlessEndPanel::ButtonRelive_Click() {
  // The normal buttons give way to the choice; RestoreButtons is the reverse.
  ShowObject(endlessDoubleAddGold, false);
  ShowObject(BtnMenu, false);
  ShowObject(BtnRelive, false);
  ShowObject(ReliveEndlessPanel, true);
}

void EndlessEndPanel::EndlessReliveforGold() {
  UserData& user = UserData::Instance();
  // Having exactly the price is enough: 40 coins leave 0, while 39 bring the notice and nothing is
  // taken.
  if (user.coins >= kRelivePrice) {
    user.coins -= kRelivePrice;
    // The payment is stored before the run goes on. isOpenReliveBtn is left as it is, unlike in
    // ReliveEndlessForMessage, so paying does not end the offer.
    user.SaveData();
    // Only this screen goes: the HUD stays as the run left it.
    gameObject()->SetActive(false);
    Relive();
  } else if (UIBattle* battleUi = UIBattle::Instance(); battleUi && battleUi->messagePanel) {
    battleUi->messagePanel->ShowMessage("金币不足，无法补给", false, {});
  } else {
    QV_LOG_WARN("EndlessEndPanel: no message dialog for the coin notice");
  }
  // Runs after a refusal too: the choice closes and the player is back at the normal buttons.
  RestoreButtons();
}

void EndlessEndPanel::EndlessReliveforAD() { SDK::GameADshowAddGold(kReliveAd); }

void EndlessEndPanel::SDKchangeEndlessReliveforAD() {
  // The choice closes before the notice opens, but the screen itself stays up until the notice is
  // closed.
  ShowObject(ReliveEndlessPanel, false);
  UIBattle* battleUi = UIBattle::Instance();
  MessagePanel* message = battleUi ? battleUi->messagePanel.Get() : nullptr;
  if (!message) {
    // The reward is not lost for want of a dialog: the relive happens at once.
    QV_LOG_WARN("EndlessEndPanel: no message dialog for the relive notice");
    ReliveEndlessForMessage();
    return;
  }
  // The notice may outlive this screen, so the callback holds a handle and does nothing once the
  // panel is gone; a plain pointer would dangle.
  Handle<EndlessEndPanel> me = this;
  message->ShowMessage("复活成功!\n继续游戏!", true, [me] {
    if (EndlessEndPanel* panel = me.Get()) panel->ReliveEndlessForMessage();
  });
}

void EndlessEndPanel::ReliveEndlessForMessage() {
  gameObject()->SetActive(false);
  Relive();
  RestoreButtons();
  // One advertisement relive per menu visit.
  UserData::Instance().isOpenReliveBtn = false;
}

void EndlessEndPanel::RestoreButtons() {
  ShowObject(endlessDoubleAddGold, true);
  ShowObject(BtnMenu, true);
  // Shown whatever isOpenReliveBtn says. That does no harm after an advertisement relive, as the
  // screen is hidden and the next Show hides the button again when the offer is over.
  ShowObject(BtnRelive, true);
  ShowObject(ReliveEndlessPanel, false);
}

// ---- doubling ----------------------------------------------------------------

void EndlessEndPanel::addGold() { SDK::GameADshowAddGold(kDoubleCoinsAd); }

void EndlessEndPanel::SDKchangeShowAddcoins() {
  Transform* text = transform()->Find(kCoinsTextPath);
  Transform* button = transform()->Find(kAddGoldPath);
  auto* line = text ? text->gameObject()->GetComponent<ui::Text>() : nullptr;
  auto* image = button ? button->gameObject()->GetComponent<ui::Image>() : nullptr;
  // Both objects are needed before anything changes, so the text, the button and the profile are
  // altered together or not at all.
  if (!line || !image) {
    QV_LOG_ERROR("EndlessEndPanel: no " << (line ? kAddGoldPath : kCoinsTextPath)
                                        << " to double the coins with");
    return;
  }
  // The fields now point at the objects just found, so later calls to Show and RestoreButtons act
  // on the same ones.
  coinsText = line;
  endlessDoubleAddGold = image;
  std::string n = std::to_string(addcoins);
  line->text = "获得金币: <color=#FF8E00>" + n + "</color> + <color=#FF8E00>" + n + "</color>";
  image->gameObject()->SetActive(false);
  // Saved at the credit (see ScoreEndPanel). The HUD shows the run's score here, so
  // there is no coin counter to refresh.
  UserData& user = UserData::Instance();
  // Adds the amount once, since the first share was credited before Show: with addcoins 30 the
  // line reads 30 + 30 and the profile gains 30 here.
  user.coins += addcoins;
  user.SaveData();
}

// ---- leaving -----------------------------------------------------------------

void EndlessEndPanel::ButtonMenu_Click() {
  if (BattleManager* manager = BattleManager::Instance()) {
    UserData& user = UserData::Instance();
    // Compares before storing, so a lower score leaves the best untouched.
    if (manager->score() > user.bestScore) user.bestScore = manager->score();
  }
  // Time scale and tweens belong to the whole game, not to this screen, so both are reset before
  // the menu opens; otherwise a slowed or stopped clock would carry over.
  Time::SetTimeScale(1);
  Tween::KillAll();
  OpenScene("Start");
  PlayClickSound();
}

}  // namespace qv::game
