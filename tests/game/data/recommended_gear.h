#pragma once
// The campaign's shipped tables and the gear its coins buy by each level, for the tests
// that judge the difficulty (the table check and the simulated player).

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game::testing {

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

inline std::vector<Gear> RecommendedGearByLevel(const Table<LevelRow>& levels, const Table<HeroRow>& heroes,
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

}  // namespace qv::game::testing
