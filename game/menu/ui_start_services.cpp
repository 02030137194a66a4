/*
 * Hands out the first gold gift and keeps its button on a cooling time. The button opens a panel;
 * from there either the free claim or the advertisement's reward adds coins and saves the profile.
 * Both routes meet in Gift1Claimed, which refreshes the shown total, takes the click away and
 * starts the count-down that gives it back.
 */
#include "game/menu/ui_start.h"

// Rewards the bridge routes to the menu, and the first gold gift with its cooling time.

#include "engine/core/log.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/widgets/widget_util.h"

namespace qv::game {
namespace {

constexpr const char* kGiftLabel = "金币礼包";

}  // namespace

// Adds no coins itself: it shows the total already in the profile.
void UIStart::messagePaneladdGold_10() {
  SetCoins(UserData::Instance().coins);
  widget::SetShown(buyHeroArrowPanel, false);
  widget::PlayClick();
}

// ---- first gold gift --------------------------------------------------------

void UIStart::ButtonGoldGift1_Click() {
  QV_LOG_INFO("礼包1");
  SDK::GameADprestrain(1);
  widget::SetShown(goldGift1Panel_, true);
}

void UIStart::ButtonGetGoldGift1Sure_Click() {
  UserData::Instance().coins += 20;
  UserData::Instance().SaveData();
  Gift1Claimed();
}

void UIStart::ButtonGetGoldGift1addGold_Click() { SDK::GameADshowAddGold(8); }

void UIStart::ButtonGetGoldGift1Close_Click() { widget::SetShown(goldGift1Panel_, false); }

void UIStart::addGoldForGift1() {
  UserData::Instance().coins += 40;
  UserData::Instance().SaveData();
  Gift1Claimed();
}

void UIStart::Gift1Claimed() {
  SetCoins(UserData::Instance().coins);
  widget::SetShown(goldGift1Panel_, false);
  // With no listener the gift cannot be opened again until startCoolingTime binds the click at
  // zero.
  if (ui::Button* b = goldGift1Btn_.Get()) b->onClick.RemoveAllListeners();
  TotalCoolingTime = 600;
  // An advertisement's reward may land after the free claim: one count-down, not two.
  StopRoutine(coolingRoutine_);
  coolingRoutine_ = StartRoutine(startCoolingTime());
}

Routine UIStart::startCoolingTime() {
  while (TotalCoolingTime > 0) {
    co_await Seconds(1.0f);
    --TotalCoolingTime;
    // Counted down before it is shown, so 600 first reads 599, "09:59", and the fixed leading "0"
    // fits; 65 gives "01:05".
    mumite = TotalCoolingTime / 60;
    second = TotalCoolingTime % 60;
    if (ui::Text* label = CoolingTimeText.Get())
      label->text =
          "0" + std::to_string(mumite) + (second < 10 ? ":0" : ":") + std::to_string(second);
    if (TotalCoolingTime == 0) {
      if (ui::Button* b = goldGift1Btn_.Get()) {
        b->onClick.RemoveAllListeners();
        Bind(goldGift1Btn_, &UIStart::ButtonGoldGift1_Click);
      }
      if (ui::Text* label = CoolingTimeText.Get()) label->text = kGiftLabel;
    }
  }
}

}  // namespace qv::game
