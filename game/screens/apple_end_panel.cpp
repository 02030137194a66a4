/*
 * Fills the result screen with the apple count and the stored best; the coin line, the button
 * actions and the doubling come from ScoreEndPanel.
 */
#include "game/screens/apple_end_panel.h"

#include <string>

#include "engine/core/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/user_data.h"

namespace qv::game {

QV_REGISTER_COMPONENT(AppleEndPanel)

void AppleEndPanel::Reflect(Reflector& r) {
  r.Field("titleText", titleText);
  r.Field("bestText", bestText);
  r.Field("coinsText", coinsText);
  r.Field("appleDoubleAddGold", appleDoubleAddGold);
}

// The methods are inherited, but messages reach them by these strings, so each string must match
// what its sender uses.
void AppleEndPanel::RegisterMessages(MessageTable<AppleEndPanel>& m) {
  m.Add("ButtonMenu_Click", &AppleEndPanel::ButtonMenu_Click);
  m.Add("ButtonContinue_Click", &AppleEndPanel::ButtonContinue_Click);
  m.Add("addGold", &AppleEndPanel::addGold);
  m.Add("SDKchangeShowAddcoins", &AppleEndPanel::SDKchangeShowAddcoins);
}

void AppleEndPanel::Show(int apple, int coins) {
  ShowResult(std::to_string(apple) + "#只", coins);
  // Reads the profile as it stands, so a new best must be stored before Show.
  SetText(bestText, "历史最佳:" + std::to_string(UserData::Instance().bestApple));
}

}  // namespace qv::game
