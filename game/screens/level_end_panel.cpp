/*
 * Puts a finished battle's result on screen and turns the player's choice into a scene change or a
 * return to the same battle. ShowSuccess and ShowFail switch the shared buttons for their face,
 * and failFace_ records which one is up, so later steps know whether to bring the retry button
 * back. A revive or supply runs in stages: the offer button swaps the row for a choice, coins pay
 * at once, and an advertisement returns through an SDKchange method and a notice whose closing
 * resumes play. The ways out restore normal time and kill tweens before opening a scene.
 */
#include "game/screens/level_end_panel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/battle/battle_manager.h"
#include "game/battle/game_panel.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/screens/message_panel.h"
#include "game/screens/screen_util.h"
#include "game/screens/share_panel.h"
#include "game/screens/ui_battle.h"
#include "game/data/scene_loader.h"

namespace qv::game {

QV_REGISTER_COMPONENT(LevelEndPanel)

namespace {

void SetText(const Handle<ui::Text>& text, const std::string& value) {
  if (ui::Text* t = text.Get()) t->text = value;
}

void SetInteractable(const Handle<ui::Button>& button, bool on) {
  if (ui::Button* b = button.Get()) b->interactable = on;
}

// A missing level table counts as zero levels, which hides the next button for any level number
// from 0 up.
int LevelCount() {
  Table<LevelRow>* table = TableManager::Instance().LevelTable();
  return table ? table->RowCount() : 0;
}

std::string CoinsLine(int coins) {
  return "获得金币: <color=#FF8E00>" + std::to_string(coins) + "</color>";
}

}  // namespace

// addcoins, btnMenuPos and the private fields stay out: Awake and the Show methods fill them at
// run time.
void LevelEndPanel::Reflect(Reflector& r) {
  r.Field("bg", bg);
  r.Field("titleText", titleText);
  r.Field("coinsText", coinsText);
  r.Field("btnNext", btnNext);
  r.Field("btnRelive", btnRelive);
  r.Field("btnSupply", btnSupply);
  r.Field("btnMenu", btnMenu);
  r.Field("btnRetry", btnRetry);
  r.Field("stars", stars);
  r.Field("btnAddGold", btnAddGold);
  r.Field("SupplyArrowPanel", SupplyArrowPanel);
  r.Field("ReliveAdGoldPanel", ReliveAdGoldPanel);
  r.Field("btnShare", btnShare);
}

// The strings are the names by which senders reach the methods. A method may be renamed freely,
// but its string must stay what the sender uses.
void LevelEndPanel::RegisterMessages(MessageTable<LevelEndPanel>& m) {
  m.Add("ButtonNext_Click", &LevelEndPanel::ButtonNext_Click);
  m.Add("ButtonRelive_Click", &LevelEndPanel::ButtonRelive_Click);
  m.Add("ButtonSupply_Click", &LevelEndPanel::ButtonSupply_Click);
  m.Add("ButtonMenu_Click", &LevelEndPanel::ButtonMenu_Click);
  m.Add("ButtonRetry_Click", &LevelEndPanel::ButtonRetry_Click);
  m.Add("addGold", &LevelEndPanel::addGold);
  m.Add("ReliveforGold", &LevelEndPanel::ReliveforGold);
  m.Add("ReliveforAD", &LevelEndPanel::ReliveforAD);
  m.Add("GoldBuyArrow", &LevelEndPanel::GoldBuyArrow);
  m.Add("forADaddArrow", &LevelEndPanel::forADaddArrow);
  m.Add("SDKchangeShowAddcoins", &LevelEndPanel::SDKchangeShowAddcoins);
  m.Add("SDKchangeShowAddArrow", &LevelEndPanel::SDKchangeShowAddArrow);
  m.Add("SDKchangeReliveforAD", &LevelEndPanel::SDKchangeReliveforAD);
  m.Add("ReliveForCloseMessage", &LevelEndPanel::ReliveForCloseMessage);
  m.Add("AddArrowForMessage", &LevelEndPanel::AddArrowForMessage);
}

void LevelEndPanel::Awake() {
  // Remembers the menu button's laid-out place and width before a face moves it. LayOutFailRow and
  // PlaceMenu overwrite both on the button, so the originals could not be read back later.
  if (ui::Button* menu = btnMenu.Get())
    if (auto* rt = menu->gameObject()->GetComponent<ui::RectTransform>()) {
      btnMenuPos = rt->anchoredPosition();
      buttonWidth_ = rt->sizeDelta().x;
    }
}

// ---- the three faces ---------------------------------------------------------

void LevelEndPanel::ShowSuccess(int score, int coins) {
  (void)score;  // passed as 0 and not shown
  // Kept for SDKchangeShowAddcoins, which runs later and is given no amount.
  addcoins = coins;
  gameObject()->SetActive(true);
  // The battle lights its stars after this; a win shown alone gets all three.
  ShowStars(3);
  SetBanner(kWinBanner);
  SetText(coinsText, CoinsLine(coins));
  ShowObject(btnRelive, false);
  ShowObject(btnSupply, false);
  ShowObject(btnAddGold, true);
  // What a face does not offer stays out of it, whatever the face before showed.
  ShowObject(titleText, false);
  ShowObject(btnShare, false);
  ShowObject(SupplyArrowPanel, false);
  ShowObject(ReliveAdGoldPanel, false);
  ShowObject(btnMenu, true);
  failFace_ = false;
  ShowObject(btnRetry, false);
  // With 10 levels, level 9 still offers the next one, while level 10 hides the button and the
  // menu button moves to the centre.
  bool more = UserData::Instance().levelId < LevelCount();
  ShowObject(btnNext, more);
  PlaceMenu(!more);
}

// With n = 2 the first two stars are white and the third is dark. With n = 0 they are all hidden,
// so the dark look needs at least one star won.
void LevelEndPanel::ShowStars(int n) {
  for (size_t i = 0; i < stars.size(); ++i)
    if (ui::Image* star = stars[i].Get()) {
      star->gameObject()->SetActive(n > 0);
      // A star not won stays as a dark outline of itself.
      star->color = int(i) < n ? Color::White() : Color(0.25f, 0.2f, 0.2f, 0.75f);
    }
}

// Both branches settle which buttons are visible first and call LayOutFailRow last, because it
// places just the buttons that are active at that moment.
void LevelEndPanel::ShowFail(bool isDead) {
  gameObject()->SetActive(true);
  ShowStars(0);
  ShowObject(btnNext, false);
  SetBanner(kFailBanner);
  ShowObject(titleText, false);
  ShowObject(SupplyArrowPanel, false);
  ShowObject(ReliveAdGoldPanel, false);
  ShowObject(btnMenu, true);
  failFace_ = true;
  ShowObject(btnRetry, true);
  SetInteractable(btnRetry, true);
  if (!isDead) {
    SetText(coinsText, "<color=red>弹 药 耗 尽</color>");
    ShowObject(btnRelive, false);
    ShowObject(btnSupply, true);
    ShowObject(btnShare, false);
    LayOutFailRow();
    return;
  }
  SetText(coinsText, "<color=red>英 雄 战 死</color>");
  ShowObject(btnSupply, false);
  // The flag turns false after an advertisement revive, so a later death shows the title text in
  // place of the offer. A revive paid in coins leaves the flag alone.
  if (UserData::Instance().isOpenReliveBtn) {
    ShowObject(btnRelive, true);
    PlaceMenu(false);
  } else {
    ShowObject(btnRelive, false);
    ShowObject(titleText, true);
    PlaceMenu(true);
  }
  BattleManager* manager = BattleManager::Instance();
  // Without a battle manager there is no earlier share-revive to check, so the channel alone
  // decides.
  ShowObject(btnShare, SharePanel::HasShareChannel() && !(manager && manager->IsRelive));
  LayOutFailRow();
}

// ---- leaving -----------------------------------------------------------------

bool LevelEndPanel::Leave(const Handle<ui::Button>& pressed) {
  // Only the first press counts: the next scene loads at the end of the frame.
  if (ui::Button* b = pressed.Get(); b && !b->interactable) return false;
  PlayClickSound();
  SetInteractable(pressed, false);
  Time::SetTimeScale(1);
  Tween::KillAll();
  return true;
}

void LevelEndPanel::ButtonNext_Click() {
  if (!Leave(btnNext)) return;
  UserData& user = UserData::Instance();
  // Next and retry open the same scene, and the level number is what sets them apart, so it is
  // advanced and saved before the scene opens. The minimum keeps it from passing the last level.
  user.levelId = std::min(user.levelId + 1, LevelCount());
  user.SaveData();
  OpenScene("Battle");
}

void LevelEndPanel::ButtonRetry_Click() {
  if (Leave(btnRetry)) OpenScene("Battle");
}

void LevelEndPanel::ButtonMenu_Click() {
  PlayClickSound();
  SetInteractable(btnNext, false);
  Time::SetTimeScale(1);
  Tween::KillAll();
  OpenScene("Start");
}

// ---- relive ------------------------------------------------------------------

void LevelEndPanel::ButtonRelive_Click() {
  // The share dialog is the other way to revive, so it closes here, just as CloseReliveChoice
  // closes this choice.
  if (UIBattle* ui = UIBattle::Instance()) ShowObject(ui->sharePanel, false);
  ShowObject(btnRelive, false);
  ShowObject(btnMenu, false);
  ShowObject(btnRetry, false);
  ShowObject(ReliveAdGoldPanel, true);
}

// Does nothing unless the choice is open. Without that check, a call on a face that offers no
// revive would bring the revive button up there.
void LevelEndPanel::CloseReliveChoice() {
  GameObject* choice = ReliveAdGoldPanel.Get();
  if (!choice || !choice->activeSelf()) return;
  ShowObject(ReliveAdGoldPanel, false);
  ShowObject(btnRelive, true);
  ShowObject(btnMenu, true);
  ShowObject(btnRetry, failFace_);
}

// With 40 coins the revive goes through and leaves 0; with 39 nothing is taken and a notice points
// to the free way. ReturnToBattle comes after the deduction, so the HUD's coin refresh follows the
// new balance.
void LevelEndPanel::ReliveforGold() {
  UserData& user = UserData::Instance();
  if (user.coins >= kRelivePrice) {
    user.coins -= kRelivePrice;
    user.SaveData();
    ReturnToBattle();
    if (BattleManager* manager = BattleManager::Instance()) manager->Relive();
  } else {
    Notice("金币不足，无法复活，再次尝试免费复活噢", false, nullptr);
  }
  // Both outcomes end the choice and put the row back. After a refusal the screen is still up, so
  // the player can choose again.
  ShowObject(btnRelive, true);
  ShowObject(btnMenu, true);
  ShowObject(btnRetry, failFace_);
  ShowObject(ReliveAdGoldPanel, false);
}

// Only asks for the advertisement. The choice stays open until SDKchangeReliveforAD is called, so
// a request without a reward changes nothing on this screen.
void LevelEndPanel::ReliveforAD() { SDK::GameADshowAddGold(kReliveAd); }

// The reward only opens the notice. The revive waits for its closing, so the battle does not
// resume behind the dialog.
void LevelEndPanel::SDKchangeReliveforAD() {
  ShowObject(ReliveAdGoldPanel, false);
  Notice("<color=#A3A148FF>复活成功!\n继续游戏!</color>", true,
         &LevelEndPanel::ReliveForCloseMessage);
}

void LevelEndPanel::ReliveForCloseMessage() {
  ShowObject(btnRelive, true);
  ShowObject(btnMenu, true);
  ShowObject(btnRetry, failFace_);
  ReturnToBattle();
  if (BattleManager* manager = BattleManager::Instance()) manager->Relive();
  // One advertisement relive per menu visit.
  UserData::Instance().isOpenReliveBtn = false;
}

// ---- arrow supply ------------------------------------------------------------

void LevelEndPanel::ButtonSupply_Click() {
  // The row makes way for the supply choice; GoldBuyArrow or AddArrowForMessage brings it back.
  ShowObject(btnMenu, false);
  ShowObject(btnRetry, false);
  ShowObject(btnSupply, false);
  ShowObject(SupplyArrowPanel, true);
}

// Works like ReliveforGold at its own price: 20 coins buy the supply and leave 0, while 19 bring
// the notice and stay untouched.
void LevelEndPanel::GoldBuyArrow() {
  UserData& user = UserData::Instance();
  if (user.coins >= kSupplyPrice) {
    user.coins -= kSupplyPrice;
    user.SaveData();
    ReturnToBattle();
    if (BattleManager* manager = BattleManager::Instance()) manager->Supply();
    SetInteractable(btnSupply, true);
  } else {
    Notice("金币不足，无法补给，再次尝试免费补给噢", false, nullptr);
  }
  ShowObject(btnMenu, true);
  ShowObject(btnRetry, failFace_);
  ShowObject(btnSupply, true);
  ShowObject(SupplyArrowPanel, false);
}

void LevelEndPanel::forADaddArrow() { SDK::GameADshowAddGold(kSupplyAd); }

void LevelEndPanel::SDKchangeShowAddArrow() {
  ShowObject(SupplyArrowPanel, false);
  Notice("成功领取箭矢！\n继续游戏！", true, &LevelEndPanel::AddArrowForMessage);
}

// Takes no coins and clears no flag, so the supply is offered again the next time the arrows run
// out.
void LevelEndPanel::AddArrowForMessage() {
  ReturnToBattle();
  if (BattleManager* manager = BattleManager::Instance()) manager->Supply();
  SetInteractable(btnSupply, true);
  ShowObject(btnMenu, true);
  ShowObject(btnRetry, failFace_);
  ShowObject(btnSupply, true);
}

// ---- doubling ----------------------------------------------------------------

void LevelEndPanel::addGold() { SDK::GameADshowAddGold(kDoubleCoinsAd); }

// The win was credited once already, so a single further addition doubles it: for 30 coins the
// line reads 30 + 30 and the balance rises by 30 here. Hiding the button afterwards keeps the
// doubling from being requested again on this face.
void LevelEndPanel::SDKchangeShowAddcoins() {
  std::string n = std::to_string(addcoins);
  SetText(coinsText,
          "获得金币: <color=#FF8E00>" + n + "</color> + <color=#FF8E00>" + n + "</color>");
  UserData& user = UserData::Instance();
  user.coins += addcoins;
  // Saved at once rather than at the next scene change: a credited coin must not
  // depend on the player leaving the battle the ordinary way.
  user.SaveData();
  ShowObject(btnAddGold, false);
  if (UIBattle* battleUi = UIBattle::Instance())
    if (GamePanel* hud = battleUi->gamePanel.Get()) hud->SetCoins();
}

// ---- helpers -----------------------------------------------------------------

void LevelEndPanel::SetBanner(const char* path) {
  // A failed load keeps the former sprite and logs the path, so the screen still opens.
  ui::Image* image = bg.Get();
  if (!image) return;
  if (auto sprite = Resources::Load<Sprite>(path))
    image->sprite = std::move(sprite);
  else
    QV_LOG_ERROR("no banner sprite " << path);
}

// Centres the active buttons around x = 0 in the fixed order menu, retry, revive, supply. Two
// stand at -235 and 235 in full width; three stand at -350, 0 and 350 in 0.8 of it, which is 320
// for a width of 400.
void LevelEndPanel::LayOutFailRow() {
  std::vector<ui::Button*> row;
  for (const Handle<ui::Button>* b : {&btnMenu, &btnRetry, &btnRelive, &btnSupply})
    if (ui::Button* button = b->Get(); button && button->gameObject()->activeSelf()) row.push_back(button);
  // Three buttons fit the board only a little narrower than two.
  const float width = row.size() > 2 ? buttonWidth_ * 0.8f : buttonWidth_;
  const float step = row.size() > 2 ? 350.0f : 470.0f;
  // For an empty row size() - 1 wraps around, but the loop then does not run and the value goes
  // unused.
  const float left = -step * float(row.size() - 1) / 2.0f;
  for (size_t i = 0; i < row.size(); ++i)
    if (auto* rt = row[i]->gameObject()->GetComponent<ui::RectTransform>()) {
      rt->SetAnchoredPosition({left + step * float(i), btnMenuPos.y});
      rt->SetSizeDelta({width, rt->sizeDelta().y});
    }
}

// Also restores the full width, which a three-button fail row may have shrunk earlier.
void LevelEndPanel::PlaceMenu(bool centred) {
  ui::Button* menu = btnMenu.Get();
  auto* rt = menu ? menu->gameObject()->GetComponent<ui::RectTransform>() : nullptr;
  if (rt) {
    rt->SetAnchoredPosition(centred ? glm::vec2(0.0f, btnMenuPos.y) : btnMenuPos);
    rt->SetSizeDelta({buttonWidth_, rt->sizeDelta().y});
  }
}

void LevelEndPanel::ReturnToBattle() {
  // Touches only the panels; callers follow it with Relive or Supply to change the battle itself.
  UIBattle* battleUi = UIBattle::Instance();
  if (!battleUi) return;
  battleUi->CloseAllPanel();
  battleUi->ShowGamePanel();
  if (GamePanel* hud = battleUi->gamePanel.Get()) {
    hud->SetCoins();
    hud->ChangeCoinsShow();
  }
}

void LevelEndPanel::Notice(const std::string& text, bool isShare,
                           void (LevelEndPanel::*callback)()) {
  UIBattle* battleUi = UIBattle::Instance();
  MessagePanel* message = battleUi ? battleUi->messagePanel.Get() : nullptr;
  if (!message) {
    QV_LOG_WARN("LevelEndPanel: no message dialog for \"" << text << "\"");
    return;
  }
  // Stays empty for a null callback, as with the too-few-coins notices, which only need closing.
  std::function<void()> fn;
  if (callback) {
    // The panel can be destroyed while the notice waits. The handle then yields null and closing
    // does nothing, where a captured this would dangle.
    Handle<LevelEndPanel> me = this;
    fn = [me, callback] {
      if (LevelEndPanel* panel = me.Get()) (panel->*callback)();
    };
  }
  message->ShowMessage(text, isShare, std::move(fn));
}

}  // namespace qv::game
