/*
 * Shows the promotion pop-up for one offer and passes its buy button on to the bridge. An offer
 * number sent as text is parsed, then takes the same path as a direct call: switches, panel,
 * picture, buttons. Close acts on the panel remembered by the last showing, so before the first
 * one it does nothing.
 */
#include "game/platform/tui_song_manager.h"

#include <charconv>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "game/platform/sdk.h"

namespace qv::game {
namespace {

Handle<TuiSongManager> gIns;

GameObject* ChildOf(GameObject* parent, const std::string& path) {
  Transform* t = parent ? parent->transform()->Find(path) : nullptr;
  return t ? t->gameObject() : nullptr;
}

}  // namespace

QV_REGISTER_COMPONENT(TuiSongManager)

void TuiSongManager::RegisterMessages(MessageTable<TuiSongManager>& m) {
  m.Add("ShowYHPanle", &TuiSongManager::ShowYHPanleText);
  m.Add("Close", &TuiSongManager::Close);
  m.Add("Buy", &TuiSongManager::Buy);
}

TuiSongManager* TuiSongManager::ins() {
  // A component already marked for destruction is passed over and the tag searched again; the
  // result is null when no tagged object carries one.
  if (TuiSongManager* live = gIns.Get(); live && !live->IsDestroyPending()) return live;
  GameObject* host = SceneManager::FindWithTag("TuiSongManager");
  gIns = host ? host->GetComponent<TuiSongManager>() : nullptr;
  return gIns.Get();
}

void TuiSongManager::OnDestroy() {
  if (gIns.Get() == this) gIns.Reset();
}

void TuiSongManager::ShowYHPanleText(const std::string& index) {
  int n = 0;
  auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
  // from_chars stops at the first character that does not fit: "3x" yields 3 with `end` before the
  // x. Both tests are needed to refuse it; empty text fails through `ec`.
  if (ec != std::errc() || end != index.data() + index.size()) {
    QV_LOG_WARN("promotion pop-up: offer '" << index << "' is not a number");
    return;
  }
  ShowYHPanle(n);
}

void TuiSongManager::ShowYHPanle(int index) {
  if (SDK::tuisong != 2) return;
  // The range test must come before the array access. Offer 0 is in range, but its switch is 0 by
  // default.
  if (index < 0 || index >= int(SDK::tuisongkaiguan.size()) || SDK::tuisongkaiguan[index] == 0)
    return;
  GameObject* panel = ChildOf(gameObject(), "tuisong02");
  if (!panel) {
    QV_LOG_ERROR("promotion pop-up: no tuisong02 under " << gameObject()->name);
    return;
  }
  curPanel = panel;
  panel->SetActive(true);
  // All four pictures go off first, so one from an earlier opening does not stay; offer 2 then
  // turns on "Image02".
  for (int i = 1; i <= 4; ++i)
    if (GameObject* picture = ChildOf(panel, "Image0" + std::to_string(i)))
      picture->SetActive(false);
  if (GameObject* picture = ChildOf(panel, "Image0" + std::to_string(index)))
    picture->SetActive(true);
  // The listeners hold a handle, not `this`, so a click after the component is gone does nothing.
  Handle<TuiSongManager> me = this;
  auto rebind = [&](const char* name, void (TuiSongManager::*action)()) {
    GameObject* go = ChildOf(panel, name);
    ui::Button* button = go ? go->GetComponent<ui::Button>() : nullptr;
    if (!button) return;
    // However often the pop-up opens, each button keeps exactly one action.
    button->onClick.RemoveAllListeners();
    button->onClick.persistentCalls.clear();
    button->onClick.AddListener([me, action] {
      if (TuiSongManager* self = me.Get()) (self->*action)();
    });
  };
  rebind("closeButton", &TuiSongManager::Close);
  rebind("buyButton", &TuiSongManager::Buy);
  curIndex = index;
}

void TuiSongManager::Close() {
  if (GameObject* panel = curPanel.Get()) panel->SetActive(false);
}

void TuiSongManager::Buy() {
  Close();
  // Off Android, Pay completes the purchase before returning, so the panel is hidden first. Null
  // means no object is told "BuySuccess".
  SDK::Pay(5, nullptr);
}

}  // namespace qv::game
