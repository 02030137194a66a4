/*
 * Fills the table slots one after another, each load waiting for the one before, and sets
 * isLoaded_ after the last. All callers of Instance share these tables, and Reset empties the
 * slots and clears the flag so that a new load can run.
 */
#include "game/data/table_manager.h"

#include "engine/core/component.h"
#include "engine/core/resources.h"

namespace qv::game {

TableManager& TableManager::Instance() {
  static TableManager instance;
  return instance;
}

template <class T>
Routine TableManager::LoadOne(std::unique_ptr<Table<T>>& slot, Handle<Component> host) {
  // The slot is filled before loading starts, so an accessor can return a table that has no rows
  // yet; its own IsLoaded tells the difference.
  slot = std::make_unique<Table<T>>();
  if (!host) co_return;
  RoutineHandle load = host->StartRoutine(slot->LoadDataAsync(T::kTableName));
  co_await load;
}

Routine TableManager::LoadDataAsync(Component* hostComponent) {
  if (isLoaded_) co_return;
  Handle<Component> host(hostComponent);
  co_await LoadOne(appleTable_, host);
  co_await LoadOne(arrowTable_, host);
  co_await LoadOne(endlessTable_, host);
  co_await LoadOne(enemyTable_, host);
  co_await LoadOne(heroTable_, host);
  co_await LoadOne(hunterTable_, host);
  co_await LoadOne(levelTable_, host);
  co_await LoadOne(rankTable_, host);
  co_await LoadOne(storeTable_, host);
  isLoaded_ = true;
  // The raw table texts are no longer needed; what is still in use stays cached, so it is
  // not loaded a second time.
  Resources::UnloadUnusedAssets();
}

void TableManager::Reset() {
  appleTable_.reset();
  arrowTable_.reset();
  endlessTable_.reset();
  enemyTable_.reset();
  heroTable_.reset();
  hunterTable_.reset();
  levelTable_.reset();
  rankTable_.reset();
  storeTable_.reset();
  isLoaded_ = false;
}

}  // namespace qv::game
