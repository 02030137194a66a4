// The campaign's difficulty against what the campaign pays: with the gear its first-clear
// coins buy by each level (content/tables/README.md, "The curve"), no enemy of that level
// kills a full-health hero with one arrow, and the first enemy of a level waits long
// enough for the player to aim first.
#include <gtest/gtest.h>

#include "game/battle/level_battle.h"
#include "tests/game/data/recommended_gear.h"

namespace qv::game {
namespace {

using testing::RecommendedGearByLevel;
using testing::Shipped;

TEST(FairDifficulty, NoEnemyOneShotsTheRecommendedHeroAndTheFirstWaitsForTheAim) {
  auto levels = Shipped<LevelRow>();
  auto heroes = Shipped<HeroRow>();
  auto arrows = Shipped<ArrowRow>();
  auto enemies = Shipped<EnemyRow>();
  ASSERT_TRUE(levels.IsLoaded() && heroes.IsLoaded() && arrows.IsLoaded() && enemies.IsLoaded());
  const auto gear = RecommendedGearByLevel(levels, heroes, arrows);
  size_t i = 0;
  for (const LevelRow* level : levels.GetRows()) {
    const HeroRow* hero = gear[i++].hero;
    ASSERT_NE(hero, nullptr);
    for (int id : level->EnemyList) {
      const EnemyRow* e = enemies.GetRow(id);
      ASSERT_NE(e, nullptr) << id;
      const ArrowRow* a = arrows.GetRow(e->ArrowId);
      ASSERT_NE(a, nullptr) << e->ArrowId;
      // A head hit, and what it burns for later, from a full-health hero.
      const int worst = a->Damage * hero->HeadCrit + a->DelayDamage;
      EXPECT_LT(worst, hero->Health) << "level " << level->Id << ": " << e->Name << " kills "
                                     << hero->Name << " with one " << a->Name;
    }
    // The first enemy arrives kSpawnInterval in and pauses SleepTime before its first
    // draw: five seconds or more, four slow full draws of the hero.
    const EnemyRow* first = enemies.GetRow(level->EnemyList.front());
    ASSERT_NE(first, nullptr);
    EXPECT_GE(LevelBattle::kSpawnInterval + float(first->SleepTime), 5.0f)
        << "level " << level->Id << " opens with " << first->Name;
  }
}

}  // namespace
}  // namespace qv::game
