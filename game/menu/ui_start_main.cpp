/*
 * Switches between the main, level, hero and arrow panels and keeps the chosen mode in UserData,
 * where the hero panel's back button and the start button read it. A panel step hides the others
 * through CloseAllPanel, shows its own and starts the list's routine, which returns at once if the
 * list has been built. ButtonMode_Click reaches the main panel by way of PostStartService, which
 * first checks the chosen hero and arrow. Sound, the information picture and quitting are handled
 * here as well.
 */
#include "game/menu/ui_start.h"

// The main panel: the mode choice, the way into a battle and the roof's buttons.

#include <algorithm>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/tween.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/render/texture.h"
#include "game/data/audio_manager.h"
#include "game/data/user_data.h"
#include "game/menu/network_reachability.h"
#include "game/platform/sdk.h"
#include "game/widgets/widget_util.h"
#include "game/data/scene_loader.h"

namespace qv::game {
namespace {

constexpr const char* kNoNetworkForPvp = "请先连接网络再进行PVP游戏！！";

}  // namespace

// The limit itself is still locked: with 10, a maxLevel of 10 shows the message and 11 opens the
// mode, because clearing level ten opens level eleven. A refusal changes neither the mode nor the
// panels.
void UIStart::ModeButton(BattleMode mode, int limit, const char* lockedMessage) {
  if (UserData::Instance().maxLevel <= limit) {
    ShowMessage(lockedMessage, {});
    return;
  }
  CloseAllPanel();
  widget::SetShown(heroPanel, true);
  UserData::Instance().mode = mode;
  widget::PlayClick();
  StartRoutine(LoadHeroCo());
}

// The level named in the message is fixed text, so a changed limit needs a changed message; the
// same goes for the three modes below.
void UIStart::ButtonEndless_Click() {
  ModeButton(BattleMode::ENDLESS, endlessLimit, "打通第十个关卡就可以解锁无尽模式啦。");
}
void UIStart::ButtonPVP_Click() {
  ModeButton(BattleMode::PVP, pvpLimit, "打通第十五个关卡就可以解锁对战模式啦。");
}
void UIStart::ButtonHunter_Click() {
  ModeButton(BattleMode::HUNTER, hunterLimit, "打通第十个关卡就可以解锁猎手模式啦。");
}
void UIStart::ButtonApple_Click() {
  ModeButton(BattleMode::APPLE, appleLimit, "打通第二十个关卡就可以解锁打靶模式啦。");
}

void UIStart::ButtonLevel_Click() {
  CloseAllPanel();
  widget::SetShown(levelPanel, true);
  // Set on entry, before a level is picked, so that ButtonHeroBack_Click leads back to this list.
  UserData::Instance().mode = BattleMode::LEVEL;
  widget::PlayClick();
  SetCoins(UserData::Instance().coins);
  StartRoutine(LoadLevelCo());
}

// Leaves the mode alone, unlike ModeButton, so a player coming from the level list stays in LEVEL
// mode.
void UIStart::ButtonHero_Click() {
  CloseAllPanel();
  widget::SetShown(heroPanel, true);
  widget::PlayClick();
  SetCoins(UserData::Instance().coins);
  StartRoutine(LoadHeroCo());
}

void UIStart::ButtonArrow_Click() {
  CloseAllPanel();
  widget::SetShown(arrowPanel, true);
  widget::PlayClick();
  StartRoutine(LoadArrowCo());
}

// The second branch runs the whole start routine, so the main panel appears a frame later with
// coins and choices checked again.
void UIStart::ButtonHeroBack_Click() {
  if (UserData::Instance().mode == BattleMode::LEVEL)
    ButtonLevel_Click();
  else
    ButtonMode_Click();
}

void UIStart::ButtonBackToMode_Click() {
  CloseAllPanel();
  widget::SetShown(menuPanel, true);
  RefreshLocks();
  widget::PlayClick();
}

void UIStart::ButtonMenu_RankClick() {
  CloseAllPanel();
  widget::SetShown(menuPanel, true);
  widget::PlayClick();
}

void UIStart::ButtonMode_Click() {
  // Stays off until PostStartService turns it on, which keeps a second press from starting the
  // routine twice.
  if (ui::Button* b = modeBtn.Get()) b->interactable = false;
  widget::PlayClick();
  StartRoutine(PostStartService());
}

bool UIStart::Owns(int id) {
  const auto& items = UserData::Instance().items;
  return std::find(items.begin(), items.end(), id) != items.end();
}

// An id of -1 means no choice, so a stored hero 3 that is missing from the owned list becomes -1.
Routine UIStart::PostStartService() {
  co_await NextFrame();
  UserData& user = UserData::Instance();
  SetCoins(user.coins);
  // Heroes and arrows share one owned list; a choice that is not owned is dropped.
  if (!Owns(user.heroId)) user.heroId = -1;
  if (!Owns(user.arrowId)) user.arrowId = -1;
  if (ui::Button* b = modeBtn.Get()) b->interactable = true;
  ButtonBackToMode_Click();
}

void UIStart::ButtonStart_Click() {
  // Level and mode choices have so far been changed in memory alone, so they are saved before the
  // scene is left.
  UserData::Instance().SaveData();
  // Tweens and routines work on the menu's objects, so they are stopped before another scene
  // opens.
  Tween::KillAll();
  StopAllRoutines();
  widget::PlayClick();
  // PVP is the one mode that needs a network; the others start offline.
  if (UserData::Instance().mode != BattleMode::PVP || NetworkReachability::IsReachable())
    OpenScene("Battle");
  else
    ShowMessage(kNoNetworkForPvp, {});
}

void UIStart::ToggleSound_OnChanged(bool on) {
  if (AudioManager* audio = AudioManager::Instance()) {
    // The toggle means sound on, while the audio manager takes mute flags, hence the negation.
    audio->SetSoundMute(!on);
    audio->SetMusicMute(!on);
    audio->PlayMusic(backMusic);
  }
  widget::PlayClick();
}

void UIStart::ButtonInfo_Click() {
  QV_LOG_INFO("信息");
  widget::PlayClick();
  widget::SetShown(infoPanel_, true);
}

void UIStart::ButtonInfoClose_Click() {
  widget::PlayClick();
  widget::SetShown(infoPanel_, false);
}

Routine UIStart::LoadInfoPicture() {
  // The picture ships beside the content, as a file of the installation.
  auto file = Resources::Resolve("aboutGame", {".png"});
  // The folder of the resolved file is used, else the first resource root, else the working
  // directory.
  std::string folder =
      file ? file->parent_path().string()
           : (Resources::Roots().empty() ? std::string(".") : Resources::Roots().front().string());
  auto request = WebRequest::Get("file://" + folder + "/aboutGame.png");
  request->Send();
  co_await request;
  // A failed read is just logged, and the image keeps the texture it had.
  if (!request->error().empty()) {
    QV_LOG_DEBUG("information picture: " << request->error());
    co_return;
  }
  auto data = request->data();
  auto texture = Texture::Decode(data, "aboutGame.png");
  if (texture)
    if (ui::RawImage* image = infoImage_.Get()) image->texture = std::move(texture);
}

void UIStart::ButtonQuite_Click() {
  QV_LOG_INFO("退出");
  widget::PlayClick();
  // Android's host asks in its own dialog; elsewhere the request alone did nothing, so
  // the menu asks and quits itself.
  if (SDK::Host().IsAndroid() || !quitPanel_) {
    SDK::QuiteGame();
    return;
  }
  widget::SetShown(quitPanel_, true);
}

// The SDK call alone does not end the program here, so the world is asked to quit too.
void UIStart::QuitConfirm_Click() {
  widget::PlayClick();
  SDK::QuiteGame();
  if (World* world = World::Current()) world->RequestQuit();
}

void UIStart::QuitCancel_Click() {
  widget::PlayClick();
  widget::SetShown(quitPanel_, false);
}

void UIStart::ButtonSignViewOnclick() {
  widget::PlayClick();
  widget::SetShown(SignviewPanel, true);
}

// Hides the store and opens nothing, so it relies on the main panel still being shown beneath.
void UIStart::ButtonMenu_Click() {
  widget::SetShown(storePanel, false);
  widget::PlayClick();
}

void UIStart::ButtonMore_Click() { SDK::MoreGame(); }

}  // namespace qv::game
