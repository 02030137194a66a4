#include "game/screens/hunter_end_panel.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/combat/combat_links.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/screens/screen_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(HunterEndPanel)

namespace {

void SetText(const Handle<ui::Text>& text, const std::string& value) {
  if (ui::Text* t = text.Get()) t->text = value;
}

// Both ways out end the battle scene: normal time, no tween of this battle left.
void Leave(const char* scene) {
  Time::SetTimeScale(1);
  Tween::KillAll();
  SceneManager::LoadScene(scene);
  PlayClickSound();
}

}  // namespace

void HunterEndPanel::Reflect(Reflector& r) {
  r.Field("titleText", titleText);
  r.Field("coinsText", coinsText);
  r.Field("hunterDoubleAddGold", hunterDoubleAddGold);
}

void HunterEndPanel::RegisterMessages(MessageTable<HunterEndPanel>& m) {
  m.Add("ButtonMenu_Click", &HunterEndPanel::ButtonMenu_Click);
  m.Add("ButtonContinue_Click", &HunterEndPanel::ButtonContinue_Click);
  m.Add("addGold", &HunterEndPanel::addGold);
  m.Add("SDKchangeShowAddcoins", &HunterEndPanel::SDKchangeShowAddcoins);
}

void HunterEndPanel::Show(int bird, int coins) {
  addcoins = coins;
  gameObject()->SetActive(true);
  SetText(titleText, std::to_string(bird) + "#个");
  SetText(coinsText, "获得金币：<color=#B34C00FF>" + std::to_string(coins) + "</color>");
}

void HunterEndPanel::ButtonMenu_Click() { Leave("Start"); }

void HunterEndPanel::ButtonContinue_Click() { Leave("Battle"); }

void HunterEndPanel::addGold() { SDK::GameADshowAddGold(kDoubleCoinsAd); }

void HunterEndPanel::SDKchangeShowAddcoins() {
  std::string n = std::to_string(addcoins);
  SetText(coinsText,
          "获得金币: <color=#FF8E00>" + n + "</color> + <color=#FF8E00>" + n + "</color>");
  // Saved with the rest of the profile when the battle scene closes.
  UserData::Instance().coins += addcoins;
  ShowObject(hunterDoubleAddGold, false);
  SendToGamePanel("SetCoins");
}

}  // namespace qv::game
