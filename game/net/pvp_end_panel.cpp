#include "game/net/pvp_end_panel.h"

#include "engine/core/registry.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/screens/screen_util.h"

namespace qv::game {

QV_REGISTER_COMPONENT(PVPEndPanel)

void PVPEndPanel::Reflect(Reflector& r) {
  r.Field("victory", victory);
  r.Field("fail", fail);
  r.Field("titleImage", titleImage);
  r.Field("coinsText", coinsText);
  r.Field("contentText", contentText);
  r.Field("PVPdoubleAddGold", PVPdoubleAddGold);
}

void PVPEndPanel::RegisterMessages(MessageTable<PVPEndPanel>& m) {
  m.Add("ButtonMenu_Click", &PVPEndPanel::ButtonMenu_Click);
  m.Add("ButtonContinue_Click", &PVPEndPanel::ButtonContinue_Click);
  m.Add("addGold", &PVPEndPanel::addGold);
  m.Add("SDKchangeShowAddcoins", &PVPEndPanel::SDKchangeShowAddcoins);
}

void PVPEndPanel::Show(bool win, const std::string& otherName, int coins) {
  ShowResult({}, coins);
  if (ui::Image* title = titleImage.Get()) title->sprite = win ? victory : fail;
  // A loss has nothing to double; a win offers it until the reward came once.
  ShowObject(PVPdoubleAddGold, win);
  SetText(coinsText, "获得金币：<color=#D7DA46FF>" + std::to_string(coins) + "</color>");
  // The opponent's name comes from the server, so the sentence's text shows
  // markup as written (the layout turns rich text off).
  SetText(contentText, win ? "恭喜你击败了" + otherName + "，离王者又近了一步"
                           : std::string("胜败乃兵家常事，大侠再接再厉"));
}

}  // namespace qv::game
