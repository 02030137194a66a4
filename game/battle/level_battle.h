#pragma once
// LevelBattle: one level of the campaign. The level's row says where the hero and
// the enemies stand, which enemies come in what order and how many at once, where
// the block stands, how many arrows the hero gets and what the level pays. The level
// is won when every enemy of the row is dead, lost when the hero dies or runs out of
// arrows; the result screen then brings it back here through the manager (a revive
// or a resupply), or ends the scene.
//
// Enemies come one every kSpawnInterval seconds until EnemyExists stand on the field;
// after that the next comes kSpawnInterval after a death. Spawns and the result
// screens run on delayed calls that ignore the time scale.

#include <deque>

#include "game/battle/battle.h"
#include "game/data/level_row.h"

namespace qv::game {

class LevelBattle : public Battle {
  QV_COMPONENT(LevelBattle)

 public:
  static constexpr float kSpawnInterval = 2.0f;
  /// From a death or a win to its result screen.
  static constexpr float kResultDelay = 2.0f;
  /// A killed enemy (not the last) leaves the field this long after its death.
  static constexpr float kCorpseRemoveDelay = 2.2f;

  /// Rows of the level table: the highest level.
  int levCount = 0;
  /// The level played (UserData.levelId).
  const LevelRow* levRow = nullptr;
  /// Enemy ids still to come, in the row's order.
  std::deque<int> enemyQueue;

  void Init() override;
  void NextHero(bool bRelive) override;
  void NextEnemy() override;
  void Supply() override;
  void OnHeroDie() override;
  void OnEnemyDie(EnemyRagdoll* enemy) override;
  void OnHeroNoArrow() override;

  /// The stars a win earns: one for the win, one more for ending with at least a
  /// third of the health, a third for two thirds of it without a revive or a refill.
  static int Stars(int health, int maxHealth, bool helped);
  /// The stars of this battle's win (0 before it).
  int stars = 0;

  /// Enemies taken from the queue whose asset has not arrived yet.
  int arrivingEnemies() const { return arriving_; }

 private:
  /// Pays and schedules the win once the level is cleared; true when it is (now or
  /// before). After a kill and after an arrival that failed.
  bool WinIfCleared();
  void ShowSuccessLater();
  int arriving_ = 0;
  bool won_ = false;
  /// A revive or an arrow refill helped this try.
  bool helped_ = false;
};

}  // namespace qv::game
