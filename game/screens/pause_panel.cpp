#include "game/screens/pause_panel.h"

#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "game/screens/screen_util.h"
#include "game/screens/ui_battle.h"
#include "game/data/scene_loader.h"

namespace qv::game {

QV_REGISTER_COMPONENT(PausePanel)

void PausePanel::RegisterMessages(MessageTable<PausePanel>& m) {
  m.Add("ButtonContinue_Click", &PausePanel::ButtonContinue_Click);
  m.Add("ButtonResume_Click", &PausePanel::ButtonResume_Click);
  m.Add("ButtonMenu_Click", &PausePanel::ButtonMenu_Click);
}

void PausePanel::ButtonContinue_Click() {
  Time::SetTimeScale(1);
  if (UIBattle* battleUi = UIBattle::Instance()) {
    // A result screen that opened during the pause (its delay ignores the time scale)
    // or before it stays up: the battle behind it is over.
    battleUi->CloseDialogsKeepingResult();
    battleUi->ShowGamePanel();
  }
  PlayClickSound();
}

void PausePanel::ButtonResume_Click() {
  Time::SetTimeScale(1);
  Tween::KillAll();
  OpenScene("Battle");
  PlayClickSound();
}

void PausePanel::ButtonMenu_Click() {
  Time::SetTimeScale(1);
  Tween::KillAll();
  OpenScene("Start");
  PlayClickSound();
}

}  // namespace qv::game
