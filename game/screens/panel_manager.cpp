/*
 * Turns the appearance of a panel into advertisement calls, choosing them by the name of the
 * object the component sits on. OnEnable passes that name to Trigger, and the main menu also runs
 * PromotionStep, whose counters are static and so outlive scene changes.
 */
#include "game/screens/panel_manager.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/scene_manager.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"

namespace qv::game {

QV_REGISTER_COMPONENT(PanelManager)

void PanelManager::OnEnable() { Trigger(gameObject()->name); }

// Names must match exactly; an unlisted one does nothing.
void PanelManager::Trigger(std::string_view panelName) {
  if (panelName == "MenuPanel") {
    SDK::GameADprestrain(8);
    SDK::GameADprestrain(9);
    SDK::CloseBannerAD();
    SDK::GameADprestrain(1);
    PromotionStep();
  } else if (panelName == "StorePanel") {
    SDK::GameADprestrain(2);
  } else if (panelName == "RankPanel") {
    SDK::GameADshow(1);
  } else if (panelName == "HeroPanel") {
    SDK::GameBannerADprestrain();
  } else if (panelName == "GamePanel") {
    SDK::GameBannerADshow();
    SDK::GameADprestrain(3);
    SDK::GameADprestrain(4);
    SDK::GameADprestrain(7);
  } else if (panelName == "LevelEndPanel") {
    SDK::GameADshow(3);
    SDK::GameADprestrain(11);
    SDK::GameADprestrain(12);
  } else if (panelName == "EndlessEndPanel" || panelName == "AppleEndPanel" ||
             panelName == "HunterEndPanel" || panelName == "PVPEndPanel") {
    SDK::GameADshow(3);
  }
}

// A visit with oneBuyTF set, or with a draw of 0.95 or more, leaves num alone. Otherwise num goes
// 1, 2, 3 and the third such visit shows the offer. The reset to 1 is followed by the increment,
// so num continues from 2 and the next offer comes two counted visits later.
void PanelManager::PromotionStep() {
  if (!isFirst) {
    // Never on the first menu of a run.
    isFirst = true;
    return;
  }
  if (UserData::Instance().oneBuyTF != 0 || Random::Value() >= kPromotionChance) return;
  if (num % 3 == 0) {
    ShowPromotion(1);
    num = 1;
  }
  num += 1;
}

void PanelManager::ShowPromotion(int index) {
  GameObject* host = SceneManager::FindWithTag("TuiSongManager");
  if (!host || !host->SendMessage("ShowYHPanle", std::to_string(index)))
    QV_LOG_DEBUG("no promotion pop-up here: offer " << index << " not shown");
}

void PanelManager::ResetState() {
  isFirst = false;
  num = 1;
}

}  // namespace qv::game
