/*
 * Boots the game's data from the first Main to wake: settings, then the profile, then the table
 * routine, started on this component.
 */
#include "game/data/main.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/net/utility.h"

namespace qv::game {
namespace {
Main* gInstance = nullptr;
}

QV_REGISTER_COMPONENT(Main)

Main* Main::Instance() { return gInstance; }

void Main::Awake() {
  // A duplicate leaves before the loads, so profile and tables are not loaded again.
  if (gInstance && gInstance != this) {
    Destroy(gameObject());
    return;
  }
  gInstance = this;
  Utility::LoadSettings();
  UserData::Instance().LoadData();
  StartRoutine(TableManager::Instance().LoadDataAsync(this));
}

void Main::OnDestroy() {
  if (gInstance == this) gInstance = nullptr;
}

}  // namespace qv::game
