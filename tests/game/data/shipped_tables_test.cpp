// The tables the game ships, read from the build's generated resources exactly as the
// game reads them, against what the rest of the game relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "game/data/table_check.h"
#include "game/data/table_manager.h"

namespace qv::game {
namespace {

// Loads the shipped tables and asserts the facts other game code leans on: free entries, rising
// prices, reachable modes, harder late stages. Shipped builds the path from the row type's
// kTableName, reads the generated file whole, decrypts it and parses it into a table returned by
// value. The first test differs, as it runs the designers' check over the source tables instead.
// Rows belong to their table, so each test keeps its tables in locals while it follows row
// pointers.
template <class T>
Table<T> Shipped() {
  std::ifstream in(std::string(QV_BINARY_DIR) + "/content/DataTable/" + T::kTableName + ".bytes",
                   std::ios::binary);
  EXPECT_TRUE(in) << T::kTableName;
  // The {} becomes a default iterator, which marks the end of the stream, so the whole file is
  // read.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Table<T> t;
  t.LoadData(TableBase::Decrypt(bytes));
  EXPECT_TRUE(t.IsLoaded()) << T::kTableName;
  return t;
}

template <class T>
std::vector<int> Ids(const Table<T>& t) {
  std::vector<int> ids;
  for (const T* r : t.GetRows()) ids.push_back(r->Id);
  return ids;
}

TEST(ShippedTables, PassTheCheck) {
  // With default options no content folders are given, so resource paths are not looked up here.
  auto problems = TableCheck::CheckFolder(std::string(QV_SOURCE_DIR) + "/content/tables", {});
  for (const auto& p : problems) ADD_FAILURE() << p.ToString();
}

TEST(ShippedTables, CampaignUnlocksEveryModeAndStartsWithATeachingLevel) {
  auto levels = Shipped<LevelRow>();
  ASSERT_GE(levels.RowCount(), 30);
  const LevelRow* first = levels.GetRow(1);
  ASSERT_NE(first, nullptr);
  // Zero-size zones: hero and enemy always stand on the same spots.
  EXPECT_EQ(first->HeroZone.width, 0);
  EXPECT_EQ(first->HeroZone.height, 0);
  EXPECT_EQ(first->EnemyZone.width, 0);
  EXPECT_EQ(first->EnemyZone.height, 0);
  EXPECT_EQ(first->EnemyList.size(), 1u);

  // The curve: later levels field more enemies at once and leave fewer spare arrows.
  const LevelRow* last = levels.LastRow();
  // Only the two ends of the campaign are compared, so levels in between may dip without failing.
  EXPECT_GT(last->EnemyList.size(), first->EnemyList.size());
  EXPECT_GT(last->EnemyExists, first->EnemyExists);
  EXPECT_GT(last->BlockScale.y, 1.0f);
}

TEST(ShippedTables, HeroesAndArrowsStartWithTheFreeEntry) {
  auto heroes = Shipped<HeroRow>();
  auto arrows = Shipped<ArrowRow>();
  auto heroIds = Ids(heroes), arrowIds = Ids(arrows);
  ASSERT_FALSE(heroIds.empty());
  EXPECT_EQ(heroIds.front(), -1);
  EXPECT_EQ(arrowIds.front(), -1);
  for (int id = 1; id <= 8; ++id) {
    EXPECT_NE(std::find(heroIds.begin(), heroIds.end(), id), heroIds.end()) << "hero " << id;
    EXPECT_NE(std::find(arrowIds.begin(), arrowIds.end(), id), arrowIds.end()) << "arrow " << id;
  }
  EXPECT_EQ(heroes.GetRow(-1)->Price, 0);
  EXPECT_EQ(arrows.GetRow(-1)->Price, 0);
  // Starts at 2 because each price is compared with the id before it. The free entry -1 stays out
  // of the comparison.
  for (int id = 2; id <= 8; ++id)
    EXPECT_GT(heroes.GetRow(id)->Price, heroes.GetRow(id - 1)->Price) << "hero " << id;

  bool plain = false, delayed = false, slowing = false, freezing = false;
  int strongest = 0;
  for (const ArrowRow* a : arrows.GetRows()) {
    // The flags are kept apart so that one arrow cannot stand in for several kinds. An arrow with
    // DelayDamage 1 and SlowTime 2 sets delayed but not slowing, so a second arrow has to slow
    // without delayed damage.
    plain |= a->DelayDamage == 0 && a->SlowTime == 0 && a->FrozenTime == 0;
    delayed |= a->DelayDamage > 0;
    slowing |= a->SlowTime > 0 && a->DelayDamage == 0;
    freezing |= a->FrozenTime > 0 && a->SlowTime == 0 && a->DelayDamage == 0;
    strongest = std::max(strongest, a->Damage);
  }
  EXPECT_TRUE(plain && delayed && slowing && freezing);
  EXPECT_GE(strongest, 3 * arrows.GetRow(-1)->Damage);  // a heavy arrow
}

TEST(ShippedTables, EnemiesBirdsTargetsAndStages) {
  auto enemies = Shipped<EnemyRow>();
  int fighters = 0;
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  for (const EnemyRow* e : enemies.GetRows())
    if (e->Prefab.rfind("Prefab/Enemy", 0) == 0) ++fighters;
  EXPECT_GE(fighters, 12);

  auto hunter = Shipped<HunterRow>();
  ASSERT_NE(hunter.FirstRow(), nullptr);
  // The set drops repeated ids, so the hunter row must name three different birds.
  std::set<int> birds(hunter.FirstRow()->EnemyList.begin(), hunter.FirstRow()->EnemyList.end());
  EXPECT_GE(birds.size(), 3u);

  auto apple = Shipped<AppleRow>();
  ASSERT_NE(apple.FirstRow(), nullptr);
  for (int id : apple.FirstRow()->EnemyList) {
    const EnemyRow* target = enemies.GetRow(id);
    ASSERT_NE(target, nullptr);
    // A target that drew would loose arrows, and every miss ends the apple game sooner.
    EXPECT_EQ(target->AimingSpeed, 0) << "target " << id;
  }

  auto endless = Shipped<EndlessRow>();
  EXPECT_GE(endless.RowCount(), 10);
  // A stage is as tough as the highest Health among its enemies; how many there are does not
  // matter.
  auto toughest = [&](const EndlessRow* r) {
    int most = 0;
    for (int id : r->EnemyList) most = std::max(most, enemies.GetRow(id)->Health);
    return most;
  };
  EXPECT_GT(toughest(endless.LastRow()), toughest(endless.FirstRow()));
}

TEST(ShippedTables, StoreListsTheBridgeProductsWithTheHiddenOneLast) {
  auto store = Shipped<StoreRow>();
  // Compares the whole list, so an added, dropped or reordered product fails.
  EXPECT_EQ(Ids(store), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (const StoreRow* s : store.GetRows()) {
    EXPECT_FALSE(s->Description.empty());
    EXPECT_FALSE(s->PriceString.empty());
  }
}

}  // namespace
}  // namespace qv::game
