// The battle camera never moves, so every fighter and target of every mode must stand
// inside the narrowest screen it is shown on. Its fixed height of 30 units is as wide as
// 40 at 4:3 and 67 at 20:9 — more than the 34-unit field. This walks every place the
// modes can put a fighter (the corners of each level's and endless stage's zones, the
// hunter's and the apple game's spots, the duel's range) at 4:3, 16:9, 2:1 and 20:9 and
// fails on any hit box that leaves the screen, which would call for a following camera.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "game/battle/apple_battle.h"
#include "game/battle/hunter_battle.h"
#include "tests/game/battle/fighter_boxes.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;
using testing::FighterBox;
using testing::OnScreen;
using testing::ZoneCorners;

// The ground the duel's server keeps both fighters on (it clamps what a game asks for).
constexpr float kDuelNearX = 9, kDuelFarX = 15, kDuelLowY = -5, kDuelHighY = 5;

struct Placement {
  std::string who;
  ui::Rect box;
  glm::vec2 at;
};

// One box standing at each of `spots`.
void StandAt(std::vector<Placement>& out, const std::string& who, const ui::Rect& box,
             const std::vector<glm::vec2>& spots) {
  for (glm::vec2 at : spots) out.push_back({who, box, at});
}

// The biggest box among the prefabs (every hero can be taken into every mode).
ui::Rect Widest(const std::vector<std::string>& prefabs) {
  ui::Rect all;
  for (const std::string& path : prefabs) {
    ui::Rect b = FighterBox(path);
    EXPECT_FALSE(b.empty()) << path;
    all = all.empty()
              ? b
              : ui::Rect::MinMax(glm::min(all.min(), b.min()), glm::max(all.max(), b.max()));
  }
  return all;
}

std::vector<Placement> EveryPlacement() {
  TableManager& tables = TableManager::Instance();
  std::vector<std::string> platforms, netPlayers;
  for (const HeroRow* row : tables.HeroTable()->GetRows()) {
    platforms.push_back(row->PrefabPlatform);
    netPlayers.push_back(row->NetPlayer);
  }
  const ui::Rect hero = Widest(platforms);
  auto enemyBox = [&](int id) {
    const EnemyRow* row = tables.EnemyTable()->GetRow(id);
    EXPECT_NE(row, nullptr) << "enemy " << id;
    return row ? FighterBox(row->Prefab) : ui::Rect{};
  };
  std::vector<Placement> out;

  for (const LevelRow* level : tables.LevelTable()->GetRows()) {
    const std::string at = "level " + std::to_string(level->Id) + ": ";
    StandAt(out, at + "the hero", hero, ZoneCorners(level->HeroZone));
    for (int id : level->EnemyList)
      StandAt(out, at + "enemy " + std::to_string(id), enemyBox(id), ZoneCorners(level->EnemyZone));
  }

  StandAt(out, "endless: the hero", hero, {{-10.0f, -2.0f}});
  for (const EndlessRow* stage : tables.EndlessTable()->GetRows())
    for (int id : stage->EnemyList)
      StandAt(out, "endless stage " + std::to_string(stage->Id) + ": enemy " + std::to_string(id),
              enemyBox(id), ZoneCorners(stage->EnemyZone));

  StandAt(out, "hunter: the hero", hero,
          {{-12.5f, -3.0f}, {-12.5f, 0.0f}, {-7.5f, -3.0f}, {-7.5f, 0.0f}});
  for (int id : tables.HunterTable()->FirstRow()->EnemyList) {
    const EnemyRow* row = tables.EnemyTable()->GetRow(id);
    EXPECT_NE(row, nullptr) << "bird " << id;
    if (!row) continue;
    // A bird crosses from one end of its flight to the other at a height of 2 to 7.
    const ui::Rect bird = FighterBox(row->Prefab, HunterBattle::kBirdScale);
    const float x = HunterBattle::kBirdX;
    StandAt(out, "hunter: " + row->Name, bird, {{-x, 2.0f}, {x, 2.0f}, {-x, 7.0f}, {x, 7.0f}});
  }

  // The apple pair moves apart with each apple, then stands at the ends at any height.
  GameObject* probe = GameObject::Create("ApplePlacementProbe");
  AppleBattle* apple = probe->AddComponent<AppleBattle>();
  std::vector<glm::vec2> heroSpots, targetSpots;
  for (int score = 0; score < AppleBattle::kWidestScore; ++score) {
    apple->score = score;
    heroSpots.emplace_back(apple->NextHeroPoint());
    targetSpots.emplace_back(apple->NextEnemyPoint());
  }
  for (float y : {AppleBattle::kGroundY, AppleBattle::kHighestY}) {
    heroSpots.push_back({-13.0f, y});
    targetSpots.push_back({13.0f, y});
  }
  Destroy(probe);
  StandAt(out, "apple: the hero", hero, heroSpots);
  for (int id : tables.AppleTable()->FirstRow()->EnemyList)
    StandAt(out, "apple: target " + std::to_string(id), enemyBox(id), targetSpots);

  // Each side of the duel sees itself on the left and its opponent on the right.
  std::vector<glm::vec2> left, right;
  for (float x : {kDuelNearX, kDuelFarX})
    for (float y : {kDuelLowY, kDuelHighY}) {
      left.push_back({-x, y});
      right.push_back({x, y});
    }
  StandAt(out, "duel: the hero", hero, left);
  StandAt(out, "duel: the hero", hero, right);
  StandAt(out, "duel: the opponent", Widest(netPlayers), left);
  StandAt(out, "duel: the opponent", Widest(netPlayers), right);
  return out;
}

TEST(FieldInView, EveryFighterAndTargetOfEveryModeIsOnScreenFromFourThreeToTwentyNine) {
  const std::pair<int, int> sizes[] = {{1440, 1080}, {1920, 1080}, {2160, 1080}, {2400, 1080}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    BattleScene s({}, w, h);
    ASSERT_TRUE(s.Enter());
    const ui::Rect screen{0, 0, float(w), float(h)};
    const std::vector<Placement> placements = EveryPlacement();
    ASSERT_GT(placements.size(), 36u * 4);
    for (const Placement& p : placements) {
      ASSERT_FALSE(p.box.empty()) << p.who;
      const ui::Rect r = OnScreen(p.box, p.at);
      EXPECT_TRUE(r.xMin() >= screen.xMin() && r.xMax() <= screen.xMax() &&
                  r.yMin() >= screen.yMin() && r.yMax() <= screen.yMax())
          << p.who << " at (" << p.at.x << ", " << p.at.y << ") leaves the screen: " << r.xMin()
          << ".." << r.xMax() << " x " << r.yMin() << ".." << r.yMax();
    }
  }
}

}  // namespace
}  // namespace qv::game
