/*
 * Keeps one live battle UI root and switches the battle's panels on and off through it. Awake
 * claims the shared instance handle and Start sets the opening view; after that, other code
 * changes the view by direct calls or by the registered messages. Nothing here remembers which
 * panel is open: the methods just write visibility, so a caller that wants one panel alone closes
 * the others first.
 */
#include "game/screens/ui_battle.h"

#include "engine/core/config.h"
#include "engine/core/game_object.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/ui/text.h"
#include "game/battle/game_panel.h"
#include "game/screens/level_end_panel.h"
#include "game/screens/message_panel.h"
#include "game/screens/pause_panel.h"
#include "game/screens/screen_util.h"
#include "game/screens/share_panel.h"
#include "game/screens/teach_panel.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UIBattle)

namespace {
Handle<UIBattle> gInstance;
}  // namespace

UIBattle* UIBattle::Instance() { return gInstance.Get(); }

// The strings are the keys the fields are reflected under. hero and ok are left out, being handed
// over at run time.
void UIBattle::Reflect(Reflector& r) {
  r.Field("logText", logText);
  r.Field("gamePanel", gamePanel);
  r.Field("pausePanel", pausePanel);
  r.Field("messagePanel", messagePanel);
  r.Field("teachPanel", teachPanel);
  r.Field("endlessEndPanel", endlessEndPanel);
  r.Field("levelEndPanel", levelEndPanel);
  r.Field("appleEndPanel", appleEndPanel);
  r.Field("hunterEndPanel", hunterEndPanel);
  r.Field("pvpendPanel", pvpendPanel);
  r.Field("pvpMatchPanel", pvpMatchPanel);
  r.Field("sharePanel", sharePanel);
}

void UIBattle::RegisterMessages(MessageTable<UIBattle>& m) {
  m.Add("CloseAllPanel", &UIBattle::CloseAllPanel);
  m.Add("ShowGamePanel", &UIBattle::ShowGamePanel);
  m.Add("HideTeachPanel", &UIBattle::HideTeachPanel);
  m.Add("ShowSharePanel", &UIBattle::ShowSharePanel);
}

void UIBattle::Awake() {
  // The newest root wins: an earlier one still alive is destroyed together with its object.
  if (UIBattle* older = gInstance.Get(); older && older != this) Destroy(older->gameObject());
  gInstance = this;
}

void UIBattle::OnDestroy() {
  // A replaced root may be destroyed after its successor took the handle, so only the current
  // holder clears it; otherwise Instance() would turn null while a live root exists.
  if (gInstance.Get() == this) gInstance.Reset();
}

bool UIBattle::ShowNetMessages() { return Config::GetInt("debug.showNetMessages", 0) != 0; }

void UIBattle::Start() {
  if (ui::Text* log = logText.Get()) log->gameObject()->SetActive(ShowNetMessages());
  ShowObject(gamePanel, true);
  if (GamePanel* hud = gamePanel.Get()) ShowObject(hud->pauseButton, true);
  ShowObject(pausePanel, false);
  for (const Handle<GameObject>& screen :
       {endlessEndPanel, appleEndPanel, hunterEndPanel, pvpendPanel})
    ShowObject(screen, false);
  ShowObject(levelEndPanel, false);
  // A missing "teach" entry reads as the default 0 and shows the hint; any other stored value
  // keeps it hidden.
  ShowObject(teachPanel, Prefs::GetInt("teach", 0) == 0);
}

void UIBattle::CloseAllPanel() {
  ShowObject(gamePanel, false);
  ShowObject(pausePanel, false);
  ShowObject(messagePanel, false);
  ShowObject(teachPanel, false);
  for (const Handle<GameObject>& screen :
       {endlessEndPanel, appleEndPanel, hunterEndPanel, pvpendPanel, pvpMatchPanel})
    ShowObject(screen, false);
  ShowObject(levelEndPanel, false);
  // The share dialog stands over a result screen and goes with it.
  ShowObject(sharePanel, false);
}

// A new dialog must be added here as well as in CloseAllPanel, a new result screen in
// CloseAllPanel alone.
void UIBattle::CloseDialogsKeepingResult() {
  ShowObject(gamePanel, false);
  ShowObject(pausePanel, false);
  ShowObject(messagePanel, false);
  ShowObject(teachPanel, false);
  ShowObject(pvpMatchPanel, false);
}

void UIBattle::ShowGamePanel() { ShowObject(gamePanel, true); }

void UIBattle::HideTeachPanel() { ShowObject(teachPanel, false); }

void UIBattle::ShowSharePanel() {
  PlayClickSound();
  // The check lets the share dialog open even when there is no level result panel.
  if (LevelEndPanel* level = levelEndPanel.Get()) level->CloseReliveChoice();
  ShowObject(sharePanel, true);
}

}  // namespace qv::game
