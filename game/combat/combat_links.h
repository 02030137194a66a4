#pragma once
// What the fighters, arrows and battles reach outside their own objects:
// asynchronous loads through the game's resource cache, sounds through the
// sound manager, and the battle UI. The battle UI and its HUD are found by
// their registered type names ("UIBattle", "GamePanel") and called through
// SendMessage, so a battle works — silently — in a scene without them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/data/res_manager.h"

namespace qv {
class AudioClip;
}

namespace qv::game {

/// Loads `path` through ResManager (cached, queued, called back on a later frame).
/// Without a ResManager (tools, bare test worlds) it loads at once and calls back
/// before returning. A missing asset is logged and calls nothing.
template <class T>
void LoadAsset(const std::string& path, std::function<void(std::shared_ptr<T>)> done) {
  if (ResManager* rm = ResManager::Instance()) {
    rm->LoadAsync<T>(path, [done = std::move(done)](std::shared_ptr<T> asset) {
      if (asset && done) done(std::move(asset));
    });
    return;
  }
  auto asset = Resources::Load<T>(path);
  if (!asset) {
    QV_LOG_ERROR("no resource " << path);
    return;
  }
  if (done) done(std::move(asset));
}

/// Plays `clip` once on `owner`'s AudioSource (through the AudioManager, which
/// honours the sound switch); with no owner, on the manager's pool. Nothing
/// without a clip.
void PlayClip(const std::shared_ptr<AudioClip>& clip, GameObject* owner);

/// The first component of that registered type name on a live object of the
/// current world, inactive objects included; null when there is none.
Component* FindComponentByTypeName(std::string_view typeName);

/// Calls a registered method of the battle HUD ("GamePanel"); false without one.
bool SendToGamePanel(std::string_view method, const std::string& argument = {});
/// Calls a registered method of the battle UI root ("UIBattle"); false without one.
/// The hero dismisses the teaching hint with "HideTeachPanel".
bool SendToBattleUi(std::string_view method, const std::string& argument = {});

}  // namespace qv::game
