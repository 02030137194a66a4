#pragma once
// TableManager: the nine data tables, loaded once at start one after another in the
// background by the boot object. A table's accessor is null until the loading
// routine reaches it.

#include <memory>

#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "game/data/apple_row.h"
#include "game/data/arrow_row.h"
#include "game/data/endless_row.h"
#include "game/data/enemy_row.h"
#include "game/data/hero_row.h"
#include "game/data/hunter_row.h"
#include "game/data/level_row.h"
#include "game/data/rank_row.h"
#include "game/data/store_row.h"
#include "game/data/table.h"

namespace qv {
class Component;
}

namespace qv::game {

class TableManager {
 public:
  static TableManager& Instance();

  /// Loads the tables in order (Apple, Arrow, Endless, Enemy, Hero, Hunter, Level, Rank,
  /// Store), each as its own routine on `host`, waiting for one before starting the next.
  /// Finishes at once when already loaded.
  Routine LoadDataAsync(Component* host);

  bool IsLoaded() const { return isLoaded_; }

  Table<AppleRow>* AppleTable() const { return appleTable_.get(); }
  Table<ArrowRow>* ArrowTable() const { return arrowTable_.get(); }
  Table<EndlessRow>* EndlessTable() const { return endlessTable_.get(); }
  Table<EnemyRow>* EnemyTable() const { return enemyTable_.get(); }
  Table<HeroRow>* HeroTable() const { return heroTable_.get(); }
  Table<HunterRow>* HunterTable() const { return hunterTable_.get(); }
  Table<LevelRow>* LevelTable() const { return levelTable_.get(); }
  Table<RankRow>* RankTable() const { return rankTable_.get(); }
  Table<StoreRow>* StoreTable() const { return storeTable_.get(); }

  /// Forgets every table, as at process start (tests and tools). Not while loading.
  void Reset();

 private:
  template <class T>
  Routine LoadOne(std::unique_ptr<Table<T>>& slot, Handle<Component> host);

  std::unique_ptr<Table<AppleRow>> appleTable_;
  std::unique_ptr<Table<ArrowRow>> arrowTable_;
  std::unique_ptr<Table<EndlessRow>> endlessTable_;
  std::unique_ptr<Table<EnemyRow>> enemyTable_;
  std::unique_ptr<Table<HeroRow>> heroTable_;
  std::unique_ptr<Table<HunterRow>> hunterTable_;
  std::unique_ptr<Table<LevelRow>> levelTable_;
  std::unique_ptr<Table<RankRow>> rankTable_;
  std::unique_ptr<Table<StoreRow>> storeTable_;
  bool isLoaded_ = false;
};

}  // namespace qv::game
