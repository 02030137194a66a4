#include "game/screens/score_end_panel.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/combat/combat_links.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "game/screens/screen_util.h"
#include "game/widgets/number_art_text.h"
#include "game/data/scene_loader.h"

namespace qv::game {
namespace {

// Both ways out end the battle scene: normal time, no tween of this battle left.
void Leave(const char* scene) {
  Time::SetTimeScale(1);
  Tween::KillAll();
  OpenScene(scene);
  PlayClickSound();
}

}  // namespace

void ScoreEndPanel::SetText(const Handle<ui::Text>& text, const std::string& value) {
  if (ui::Text* t = text.Get()) t->text = value;
}

void ScoreEndPanel::ShowResult(const std::string& title, int coins) {
  addcoins = coins;
  gameObject()->SetActive(true);
  SetText(titleText, title);
  // The title's number art follows at once, not a frame later.
  if (ui::Text* t = titleText.Get())
    if (auto* art = t->gameObject()->GetComponent<NumberArtText>()) art->Rebuild();
  SetText(coinsText, "获得金币：<color=#B34C00FF>" + std::to_string(coins) + "</color>");
}

void ScoreEndPanel::ButtonMenu_Click() { Leave("Start"); }

void ScoreEndPanel::ButtonContinue_Click() { Leave("Battle"); }

void ScoreEndPanel::addGold() { SDK::GameADshowAddGold(kDoubleCoinsAd); }

void ScoreEndPanel::SDKchangeShowAddcoins() {
  std::string n = std::to_string(addcoins);
  SetText(coinsText,
          "获得金币: <color=#FF8E00>" + n + "</color> + <color=#FF8E00>" + n + "</color>");
  UserData& user = UserData::Instance();
  user.coins += addcoins;
  // Saved at the credit rather than when the battle scene closes: a crash or a kill
  // in between would lose coins the screen already showed.
  user.SaveData();
  ShowObject(DoubleButton(), false);
  SendToGamePanel("SetCoins");
}

}  // namespace qv::game
