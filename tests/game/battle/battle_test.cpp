// The battle framework: the manager's singleton, forwarding and saving, zone
// points, and the revive.

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

using BattleFramework = CombatArena;

TEST_F(BattleFramework, ZonePointsClampIntoTheField) {
  EXPECT_EQ(battle_->ZonePoint({20, 2, 3, 0}), glm::vec3(13, 2, 0));
  EXPECT_EQ(battle_->ZonePoint({-30, -20, 2, 1}), glm::vec3(-13, -6, 0));
  glm::vec3 p = battle_->ZonePoint({1, 1, 2, 2});
  EXPECT_GE(p.x, 1.0f);
  EXPECT_LE(p.x, 3.0f);
  EXPECT_GE(p.y, 1.0f);
  EXPECT_LE(p.y, 3.0f);
}

TEST_F(BattleFramework, ZonePointsKeepAwayFromEnemies) {
  ASSERT_NE(PlaceEnemy(2, {0.5f, 0.5f, 0}), nullptr);
  // A zone clear of it takes the first point drawn.
  Random::Seed(78);
  glm::vec3 p = battle_->ZonePoint({6, 0, 1, 1});
  Random::Seed(78);
  glm::vec2 first{6 + Random::Range(0.0f, 1.0f), Random::Range(0.0f, 1.0f)};
  EXPECT_NEAR(p.x, first.x, 1e-5f);
  EXPECT_NEAR(p.y, first.y, 1e-5f);

  // Every point of a 1 x 1 zone around the enemy is too close: rather than wherever the
  // fifth draw fell, the zone's point farthest from it (a corner).
  for (unsigned seed : {1u, 77u, 4242u}) {
    Random::Seed(seed);
    p = battle_->ZonePoint({0, 0, 1, 1});
    EXPECT_NEAR(glm::distance(glm::vec2(p), glm::vec2(0.5f, 0.5f)), std::sqrt(0.5f), 1e-4f) << seed;
  }
}

TEST_F(BattleFramework, AnEnemyZoneCrowdedByTwoEnemiesNeverPlacesAThirdOnTopOfOne) {
  // A 5 x 3 zone with two enemies standing in it: five random draws often all land within
  // 3 units of one; the point must still keep as clear as the zone allows.
  ASSERT_NE(PlaceEnemy(2, {8.0f, -1.0f, 0}), nullptr);
  ASSERT_NE(PlaceEnemy(2, {11.0f, 0.0f, 0}), nullptr);
  const Rect zone{7, -2.5f, 5, 3};
  float worst = 1e9f;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    Random::Seed(seed);
    glm::vec3 p = battle_->ZonePoint(zone);
    float gap = std::min(glm::distance(glm::vec2(p), glm::vec2(8, -1)), glm::distance(glm::vec2(p), glm::vec2(11, 0)));
    worst = std::min(worst, gap);
  }
  // The sweep's best point here is the corner (12, -2.5), 2.69 from (11, 0) — far from a stack.
  EXPECT_GT(worst, 2.5f);
}

TEST_F(BattleFramework, AReviveKeepsTheEnemiesAndRemovesTheOldPlatformLater) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(PlaceEnemy(2, {3, -2.5f, 0}), nullptr);
  ASSERT_NE(PlaceEnemy(2, {7, -2.5f, 0}), nullptr);
  Handle<GameObject> oldPlatform = hero->transform()->parent()->gameObject();
  hero->currentHealth = 1;
  auto* arrow = Instantiate(*hero->arrowTemplate())->GetComponent<Arrow>();
  arrow->Data = ArrowRowOf(1);  // 1 damage: the hero dies
  hero->HurtByArrow(arrow, hero->transform()->Find("body")->GetComponent<Collider2D>(), 1000);
  ASSERT_TRUE(hero->IsDead);
  EXPECT_EQ(battle_->heroDeaths, 1);

  BattleManager::Instance()->Relive();
  game().StepSeconds(0.1f);
  EXPECT_TRUE(oldPlatform) << "still there 0.1 s after";
  game().StepSeconds(0.15f);
  EXPECT_FALSE(oldPlatform) << "gone 0.2 s after";
  ASSERT_TRUE(WaitFor([&] { return battle_->HeroRagdoll && battle_->HeroRagdoll.Get() != hero; }));
  EXPECT_EQ(battle_->heroPlacedRelive.back(), true);
  EXPECT_EQ(battle_->EnemyList.size(), 2u);
  for (auto& e : battle_->EnemyList) EXPECT_TRUE(e);
  EXPECT_FALSE(battle_->HeroRagdoll->IsDead);
  EXPECT_TRUE(WaitFor([] { return CountNamed("ReliveEffect") == 1; }));
  EXPECT_EQ(BattleManager::Instance()->HeroTFM(), battle_->HeroRagdoll->transform());
}

TEST_F(BattleFramework, ForwardsReachTheBattleAndNoArrowOnlyWhilePlaying) {
  BattleManager* m = BattleManager::Instance();
  m->OnHitFloor();
  m->OnHitBird();
  m->OnNetPlayerDie();
  m->Supply();
  m->OnHeroNoArrow();
  EXPECT_EQ(battle_->floorHits, 1);
  EXPECT_EQ(battle_->birdHits, 1);
  EXPECT_EQ(battle_->netPlayerDeaths, 1);
  EXPECT_EQ(battle_->supplies, 1);
  EXPECT_EQ(battle_->noArrows, 1);
  battle_->gameOver = true;
  battle_->score = 7;
  battle_->coins = 3;
  m->OnHeroNoArrow();
  EXPECT_EQ(battle_->noArrows, 1);
  EXPECT_TRUE(m->gameOver());
  EXPECT_EQ(m->score(), 7);
  EXPECT_EQ(m->coins(), 3);
  EXPECT_EQ(battle_->BlockTFM.Get(), game().Find("Block")->transform());
}

TEST_F(BattleFramework, ANewerManagerReplacesTheOlderOne) {
  BattleManager* first = BattleManager::Instance();
  Handle<BattleManager> firstH = first;
  Handle<TestBattle> firstBattle = battle_;
  UserData::Instance().mode = BattleMode(9);
  LogCapture log;
  auto* second = GameObject::Create("Second")->AddComponent<BattleManager>();
  EXPECT_EQ(BattleManager::Instance(), second);
  game().Step();
  EXPECT_FALSE(firstH);
  EXPECT_FALSE(firstBattle) << "its controller went with it";
  EXPECT_TRUE(log.Contains("No such battle mode = 9", LogLevel::Error));
  // Without a battle every answer is empty and every forward does nothing.
  EXPECT_EQ(second->HeroRagdoll(), nullptr);
  EXPECT_EQ(second->HeroTFM(), nullptr);
  EXPECT_FALSE(second->gameOver());
  EXPECT_EQ(second->score(), 0);
  second->OnHeroDie();
  second->OnEnemyDie(nullptr);
  second->Relive();
}

TEST_F(BattleFramework, LeavingTheSceneSavesTheProfile) {
  UserData::Instance().coins = 4321;
  ASSERT_NE(Prefs::GetInt("Coins", 0), 4321);
  ASSERT_TRUE(game().LoadScene("CombatArena"));
  EXPECT_EQ(Prefs::GetInt("Coins", 0), 4321);
}

}  // namespace
}  // namespace qv::game::combat_test
