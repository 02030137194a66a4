/*
 * Fills the result screen with the bird count and passes the coins on; the button actions and the
 * doubling come from ScoreEndPanel, reached by the names registered here.
 */
#include "game/screens/hunter_end_panel.h"

#include <string>

#include "engine/core/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace qv::game {

QV_REGISTER_COMPONENT(HunterEndPanel)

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

// Seven birds give the title "7#个"; ShowResult receives the count and its unit as one string.
void HunterEndPanel::Show(int bird, int coins) { ShowResult(std::to_string(bird) + "#个", coins); }

}  // namespace qv::game
