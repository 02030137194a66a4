// The campaign level through the real "Battle" scene: enemy pacing, the win and its
// reward, both ways of losing, a death overtaken by an arrow in flight, and resupply.
#include "game/battle/level_battle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;
using testing::FixtureTables;
using testing::LevelRowText;

// Enemy 1 is the straw target: its arrows never reach the hero, so the hero lives on
// unless a test kills it.
FixtureTables Levels(std::vector<std::string> rows) {
  return FixtureTables().Add("LevelTable", std::move(rows));
}

std::vector<int> EnemyIds(const BattleScene& s) {
  std::vector<int> ids;
  for (EnemyRagdoll* e : s.Enemies()) ids.push_back(e->Data ? e->Data->Id : -1);
  return ids;
}

TEST(LevelBattle, OneEnemyAtATimeTheNextTwoSecondsAfterEachKill) {
  BattleScene s(Levels({LevelRowText(1, "1;2;3", 1, 10, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  LevelBattle* level = s.Level();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->enemyQueue, (std::deque<int>{1, 2, 3}));

  s.StepSeconds(1.9f);
  EXPECT_TRUE(s.Enemies().empty());
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 1; }, 0.3f));
  // With the field full no more come, however long we wait.
  s.StepSeconds(5.0f);
  EXPECT_EQ(EnemyIds(s), (std::vector<int>{1}));

  for (int next : {2, 3}) {
    BattleScene::Kill(s.Enemies().front());
    EXPECT_FALSE(level->gameOver);
    s.StepSeconds(1.9f);
    EXPECT_TRUE(s.Enemies().empty()) << "enemy " << next << " came early";
    ASSERT_TRUE(s.StepUntil([&] { return !s.Enemies().empty(); }, 0.3f)) << "enemy " << next;
    EXPECT_EQ(EnemyIds(s), (std::vector<int>{next}));
  }
  BattleScene::Kill(s.Enemies().front());
  EXPECT_TRUE(level->gameOver);
  EXPECT_EQ(level->score, 3);  // one point each
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel"); }, 2.1f));
  EXPECT_EQ(s.TextAt("UIBattle/LevelEndPanel/CoinsText"), "获得金币: <color=#FF8E00>30</color>");
}

TEST(LevelBattle, TwoAtOnceComeTwoSecondsApartThenOneAfterEachKill) {
  BattleScene s(Levels({LevelRowText(1, "1;2;3;4", 2, 10, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 1; }, 2.3f));
  s.StepSeconds(1.8f);
  EXPECT_EQ(s.Enemies().size(), 1u);
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 2; }, 0.4f));
  EXPECT_EQ(EnemyIds(s), (std::vector<int>{1, 2}));
  // The two stand apart.
  glm::vec3 a = s.Enemies()[0]->transform()->position();
  glm::vec3 b = s.Enemies()[1]->transform()->position();
  EXPECT_GE(glm::distance(a, b), Battle::kZoneSpacing);
  s.StepSeconds(4.0f);
  EXPECT_EQ(s.Enemies().size(), 2u);

  BattleScene::Kill(s.Enemies().front());
  EXPECT_EQ(s.Enemies().size(), 1u);
  s.StepSeconds(1.9f);
  EXPECT_EQ(s.Enemies().size(), 1u);
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 2; }, 0.3f));
  EXPECT_EQ(EnemyIds(s), (std::vector<int>{2, 3}));
  EXPECT_EQ(s.Level()->enemyQueue, (std::deque<int>{4}));
}

TEST(LevelBattle, AKilledEnemyThatIsNotTheLastLeavesTheField) {
  BattleScene s(Levels({LevelRowText(1, "1;1", 1, 10, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 1; }, 2.3f));
  EnemyRagdoll* first = s.Enemies().front();
  Handle<GameObject> platform = first->transform()->parent()->gameObject();
  BattleScene::Kill(first);
  s.StepSeconds(2.1f);
  EXPECT_TRUE(platform);
  s.StepSeconds(0.2f);
  EXPECT_FALSE(platform);
}

// Clearing a level: the first clear of the newest level pays Coins and unlocks the next
// (never beyond the table); a replay pays NextCoins.
TEST(LevelBattle, AWinPaysCoinsAndRaisesMaxLevelOrPaysNextCoins) {
  struct Case {
    int rows, level, maxLevel;
    int coins, maxAfter;
  };
  const Case cases[] = {
      {6, 5, 5, 70, 6},  // the newest level
      {5, 5, 5, 70, 5},  // the last level of the table
      {6, 3, 6, 15, 6},  // already cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " of " + std::to_string(c.rows) +
                 ", maxLevel " + std::to_string(c.maxLevel));
    std::vector<std::string> rows;
    for (int id = 1; id <= c.rows; ++id) rows.push_back(LevelRowText(id, "1", 1, 10, 70, 15));
    BattleScene s(Levels(rows));
    ASSERT_TRUE(s.Enter([&](UserData& u) {
      u.levelId = c.level;
      u.maxLevel = c.maxLevel;
      u.coins = 100;
    }));
    // The banner says what the level pays.
    EXPECT_EQ(s.TextAt("UIBattle/GamePanel/Coins/CoinsText"),
              "本关奖励金币：" + std::to_string(c.coins));
    ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 1; }, 2.3f));
    BattleScene::Kill(s.Enemies().front());
    UserData& u = UserData::Instance();
    EXPECT_EQ(s.Level()->coins, c.coins);
    EXPECT_EQ(u.coins, 100 + c.coins);
    EXPECT_EQ(u.maxLevel, c.maxAfter);
    // Credited, saved and counted on the HUD at once, before the screen shows.
    EXPECT_EQ(Prefs::GetInt("Coins"), 100 + c.coins);
    EXPECT_EQ(s.Hud()->scoreText->text, std::to_string(100 + c.coins));
    EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel"));
    ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel"); }, 2.1f));
    EXPECT_EQ(s.TextAt("UIBattle/LevelEndPanel/CoinsText"),
              "获得金币: <color=#FF8E00>" + std::to_string(c.coins) + "</color>");
  }
}

TEST(LevelBattle, RunningOutOfArrowsFailsFourSecondsAfterTheLastShot) {
  BattleScene s(Levels({LevelRowText(1, "1", 1, 1, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  s.StepSeconds(0.5f);  // the arrow template arrives
  // Up and to the right: the hero looses its only arrow straight into the ground.
  s.Draw({3.0f, 3.0f});
  ASSERT_EQ(s.Hero()->arrowNum, 0);
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/ArrowsPlate/ArrowsText"), "0");
  s.StepSeconds(3.9f);
  EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel"));
  EXPECT_FALSE(s.Level()->gameOver);
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel"); }, 0.2f));
  EXPECT_TRUE(s.Level()->gameOver);
  EXPECT_EQ(s.TextAt("UIBattle/LevelEndPanel/CoinsText"), "<color=red>弹 药 耗 尽</color>");
  EXPECT_TRUE(s.Shown("UIBattle/LevelEndPanel/BtnSupply"));
  EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel/BtnRelive"));
}

TEST(LevelBattle, AReviveAfterTheLastArrowIsNotEndedByTheOldOutOfArrowsReport) {
  BattleScene s(Levels({LevelRowText(1, "1", 1, 1, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) {
    u.levelId = 1;
    u.coins = 40;
  }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  s.StepSeconds(0.5f);
  game::HeroRagdoll* old = s.Hero();
  s.Draw({3.0f, 3.0f});
  ASSERT_EQ(old->arrowNum, 0);
  s.StepSeconds(0.5f);
  BattleScene::Kill(old);
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel/BtnRelive"); }, 2.1f));
  s.Click("UIBattle/LevelEndPanel/BtnRelive");
  s.Click("UIBattle/LevelEndPanel/ReliveAdGoldPanel/BtnGold");
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && s.Hero() != old; }, 1.0f));
  // Well past the 4 s of the old hero's last shot.
  s.StepSeconds(3.0f);
  EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel"));
  EXPECT_FALSE(s.Level()->gameOver);
  EXPECT_EQ(s.Hero()->arrowNum, 1);
}

TEST(LevelBattle, ADeathOvertakenByAKillInFlightRequestsBothScreensAndPays) {
  BattleScene s(Levels({LevelRowText(1, "1", 1, 10, 30, 10), LevelRowText(2, "1", 1, 10, 40, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) {
    u.levelId = 1;
    u.maxLevel = 1;
    u.coins = 0;
  }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 1 && s.Hero(); }, 2.3f));
  BattleScene::Kill(s.Hero());
  EXPECT_TRUE(s.Level()->gameOver);
  s.StepSeconds(0.5f);
  // The hero's last arrow, still in the air, kills the enemy.
  BattleScene::Kill(s.Enemies().front());
  EXPECT_EQ(UserData::Instance().coins, 30);
  EXPECT_EQ(UserData::Instance().maxLevel, 2);
  // 2 s after the death: the failure face.
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel"); }, 1.6f));
  EXPECT_EQ(s.TextAt("UIBattle/LevelEndPanel/CoinsText"), "<color=red>英 雄 战 死</color>");
  // 2 s after the kill, and so last: the success face.
  s.StepSeconds(0.5f);
  EXPECT_EQ(s.TextAt("UIBattle/LevelEndPanel/CoinsText"), "获得金币: <color=#FF8E00>30</color>");
  EXPECT_TRUE(s.Shown("UIBattle/LevelEndPanel/BtnNext"));
  EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel/BtnRelive"));
}

TEST(LevelBattle, ADeadHeroIsMournedOnceTwoSecondsLater) {
  BattleScene s(Levels({LevelRowText(1, "1", 1, 10, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  LevelBattle* level = s.Level();
  level->OnHeroDie();
  level->OnHeroDie();  // a second report changes nothing
  s.StepSeconds(1.9f);
  EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel"));
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel"); }, 0.2f));
  // Hidden again: a second request would show it again.
  s.EndPanel()->gameObject()->SetActive(false);
  s.StepSeconds(3.0f);
  EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel"));
}

// An enemy that cannot be placed — its asset missing, or a prefab without a fighter —
// is counted out of the arrivals: the next still comes and the level can be won.
TEST(LevelBattle, AnEnemyThatFailsToArriveIsCountedOut) {
  const std::string straw = "1,稻草靶,,Prefab/Enemy1,2,2,6,2,500,-1,2,1,";
  const std::vector<std::string> enemies = {straw, "90,缺失,,Prefab/NoSuchEnemy,2,2,6,2,500,-1,2,1,",
                                            "91,空壳,,Prefab/AimingLine,2,2,6,2,500,-1,2,1,"};
  for (const char* queue : {"1;90;91", "90;1"}) {
    SCOPED_TRACE(queue);
    BattleScene s(FixtureTables()
                      .Add("LevelTable", {LevelRowText(1, queue, 1, 10, 30, 10)})
                      .Add("EnemyTable", enemies));
    ASSERT_TRUE(s.Enter([](UserData& u) {
      u.levelId = 1;
      u.coins = 0;
    }));
    LogCapture log;
    ASSERT_TRUE(s.StepUntil([&] { return !s.Enemies().empty(); }, 4.5f));
    BattleScene::Kill(s.Enemies().front());
    ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel"); }, 6.5f));
    EXPECT_EQ(s.TextAt("UIBattle/LevelEndPanel/CoinsText"), "获得金币: <color=#FF8E00>30</color>");
    EXPECT_EQ(UserData::Instance().coins, 30);
    EXPECT_EQ(s.Level()->arrivingEnemies(), 0);
    EXPECT_TRUE(log.Contains("enemy 90 cannot be placed", LogLevel::Error));
  }
}

TEST(LevelBattle, ResupplyRefillsToTheRowsCount) {
  BattleScene s(Levels({LevelRowText(1, "1", 1, 3, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) {
    u.levelId = 1;
    u.coins = 20;
  }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  s.StepSeconds(0.5f);
  game::HeroRagdoll* hero = s.Hero();
  hero->arrowNum = 1;
  s.Draw({3.0f, 3.0f});
  ASSERT_EQ(hero->arrowNum, 0);
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel"); }, 4.5f));
  s.Click("UIBattle/LevelEndPanel/BtnSupply");
  s.Click("UIBattle/LevelEndPanel/SupplyArrowPanel/BtnGold");
  EXPECT_EQ(UserData::Instance().coins, 0);
  EXPECT_EQ(s.Hero(), hero);  // the same hero, refilled
  EXPECT_EQ(hero->arrowNum, 3);
  EXPECT_FALSE(s.Level()->gameOver);
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/ArrowsPlate/ArrowsText"), "3");
  EXPECT_FALSE(s.Shown("UIBattle/LevelEndPanel"));
  EXPECT_TRUE(s.Shown("UIBattle/GamePanel"));
}

TEST(LevelBattle, ReviveKeepsTheEnemiesAndPlacesAFreshHero) {
  BattleScene s(Levels({LevelRowText(1, "1;1;1", 2, 4, 30, 10)}));
  ASSERT_TRUE(s.Enter([](UserData& u) {
    u.levelId = 1;
    u.coins = 40;
  }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 2; }, 4.5f));
  game::HeroRagdoll* old = s.Hero();
  old->arrowNum = 1;
  BattleScene::Kill(old);
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/LevelEndPanel/BtnRelive"); }, 2.1f));
  s.Click("UIBattle/LevelEndPanel/BtnRelive");
  s.Click("UIBattle/LevelEndPanel/ReliveAdGoldPanel/BtnGold");
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && s.Hero() != old; }, 1.0f));
  EXPECT_EQ(s.Hero()->arrowNum, 4);
  EXPECT_FALSE(s.Level()->gameOver);
  EXPECT_EQ(s.Enemies().size(), 2u);
  EXPECT_EQ(s.Level()->enemyQueue.size(), 1u);
}

}  // namespace
}  // namespace qv::game
