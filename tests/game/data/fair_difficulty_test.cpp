// The campaign's difficulty against what the campaign pays: with the gear its first-clear
// coins buy by each level (content/tables/README.md, "The curve"), no enemy of that level
// kills a full-health hero with one arrow, and the first enemy of a level waits long
// enough for the player to aim first.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/battle/level_battle.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game {
namespace {

template <class T>
Table<T> Shipped() {
  std::ifstream in(std::string(QV_BINARY_DIR) + "/content/DataTable/" + T::kTableName + ".bytes",
                   std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Table<T> t;
  t.LoadData(TableBase::Decrypt(bytes));
  return t;
}

// The recommended gear: coins from the start and every first clear so far, spent before
// each level on the cheapest hero not yet owned while one is affordable, then on the
// cheapest arrow; the hero taken into battle is the owned one that takes a head hit best
// (health per head multiplier).
struct Gear {
  const HeroRow* hero = nullptr;
  const ArrowRow* arrow = nullptr;
};

template <class Row>
std::vector<const Row*> ForSale(const Table<Row>& t) {
  std::vector<const Row*> out;
  for (const Row* r : t.GetRows())
    if (r->Price > 0) out.push_back(r);
  std::stable_sort(out.begin(), out.end(), [](const Row* a, const Row* b) { return a->Price < b->Price; });
  return out;
}

std::vector<Gear> RecommendedGearByLevel(const Table<LevelRow>& levels, const Table<HeroRow>& heroes,
                                         const Table<ArrowRow>& arrows) {
  const auto heroShop = ForSale(heroes);
  const auto arrowShop = ForSale(arrows);
  std::vector<const HeroRow*> owned{heroes.GetRow(-1)};
  const ArrowRow* arrow = arrows.GetRow(-1);
  int coins = UserData::kStartCoins;
  size_t nextHero = 0, nextArrow = 0;
  std::vector<Gear> out;
  for (const LevelRow* level : levels.GetRows()) {
    for (;;) {
      if (nextHero < heroShop.size() && heroShop[nextHero]->Price <= coins) {
        coins -= heroShop[nextHero]->Price;
        owned.push_back(heroShop[nextHero++]);
      } else if (nextArrow < arrowShop.size() && arrowShop[nextArrow]->Price <= coins) {
        coins -= arrowShop[nextArrow]->Price;
        arrow = arrowShop[nextArrow++];
      } else {
        break;
      }
    }
    const HeroRow* best = *std::max_element(owned.begin(), owned.end(), [](const HeroRow* a, const HeroRow* b) {
      return a->Health * b->HeadCrit < b->Health * a->HeadCrit;
    });
    out.push_back({best, arrow});
    coins += level->Coins;
  }
  return out;
}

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
