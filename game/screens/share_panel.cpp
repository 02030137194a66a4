/*
 * Carries a share-to-revive from the button press to the hero's return. ButtonShare_Click builds a
 * request and hands it to a process-wide channel together with a completion. On success the
 * completion marks the battle as revived and opens a notice, and closing that notice calls
 * ButtonRelive_Click. The answer may come much later, so the panel is held by handle and checked
 * at each stage.
 */
#include "game/data/language.h"
#include "game/screens/share_panel.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "game/battle/battle_manager.h"
#include "game/battle/game_panel.h"
#include "game/net/login_data.h"
#include "game/platform/sdk.h"
#include "game/screens/message_panel.h"
#include "game/screens/screen_util.h"
#include "game/screens/ui_battle.h"

namespace qv::game {

QV_REGISTER_COMPONENT(SharePanel)

namespace {

// A function-local static is built on first use, so a channel can be installed during start-up
// without depending on the initialization order of other globals.
SharePanel::ShareChannel& Channel() {
  static SharePanel::ShareChannel channel;
  return channel;
}

void Notice(const std::string& text, std::function<void()> callback = {}) {
  UIBattle* battleUi = UIBattle::Instance();
  MessagePanel* message = battleUi ? battleUi->messagePanel.Get() : nullptr;
  if (message)
    message->ShowMessage(text, true, std::move(callback));
  else
    QV_LOG_WARN("share: no message dialog for \"" << text << "\"");
}

}  // namespace

void SharePanel::SetShareChannel(ShareChannel channel) { Channel() = std::move(channel); }

bool SharePanel::HasShareChannel() { return bool(Channel()); }

void SharePanel::RegisterMessages(MessageTable<SharePanel>& m) {
  m.Add("ButtonShare_Click", &SharePanel::ButtonShare_Click);
  m.Add("ButtonRelive_Click", &SharePanel::ButtonRelive_Click);
  m.Add("ButtonClose_Click", &SharePanel::ButtonClose_Click);
}

void SharePanel::ButtonShare_Click() {
  BattleManager* manager = BattleManager::Instance();
  int score = manager ? manager->score() : 0;
  if (manager && manager->IsRelive) {
    Notice("本局已经复活，无法复活！");
    return;
  }
  ShareRequest request;
  // The share leaves the game: it is worded in the player's language here.
  request.title = Language::Tr("魔性小游戏再度来袭，欢迎来战！");
  request.text = Language::Tr("我在Quivra获得了" + std::to_string(score) + "分。");
  request.userID = LoginData::GetInstance().userID;
  request.platformType = kWeChatMoments;
  request.contentType = kContentImage;

  Handle<SharePanel> me = this;
  auto done = [me](int result) {
    if (!me) return;  // the battle is gone
    if (result != kShareSuccess) {
      Notice("<color=red>分享未成功</color>");
      return;
    }
    // Set before the notice is closed, so another share is refused even while the revive is still
    // waiting.
    if (BattleManager* m = BattleManager::Instance()) m->IsRelive = true;
    Notice("<color=#FF8C00>分享成功，关闭提示框复活。</color>", [me] {
      if (me) me->ButtonRelive_Click();
    });
  };
  // The call goes through a copy, which stays valid if the channel is replaced while it runs.
  if (ShareChannel channel = Channel()) {
    channel(request, done);
    return;
  }
  QV_LOG_INFO("share: no share channel in this build");
  done(kShareFailed);
}

void SharePanel::ButtonRelive_Click() {
  gameObject()->SetActive(false);
  if (UIBattle* battleUi = UIBattle::Instance()) {
    battleUi->CloseAllPanel();
    battleUi->ShowGamePanel();
    if (GamePanel* hud = battleUi->gamePanel.Get()) hud->SetCoins();
  }
  // Comes after the panel changes, so the HUD is already up when the hero returns.
  if (BattleManager* manager = BattleManager::Instance()) manager->Relive();
  SDK::FuHuo();
}

void SharePanel::ButtonClose_Click() {
  PlayClickSound();
  gameObject()->SetActive(false);
}

}  // namespace qv::game
