// The hunter mode through the real "Battle" scene: the minute of birds counted in game
// time, pausing, scoring and payout, birds that get away.
#include "game/battle/hunter_battle.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/prefs.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "game/combat/arrow.h"
#include "tests/game/modes/modes_scene.h"

namespace qv::game {
namespace {

using testing::ModesScene;

std::string CountDown(ModesScene& s) { return s.Hud()->hunterCountDown->text; }

// Every bird seen so far, by instance id, with where it stood when first seen.
struct BirdLog {
  std::map<uint64_t, glm::vec3> firstSeen;
  void Look() {
    for (Bird* b : ModesScene::Birds())
      firstSeen.try_emplace(b->gameObject()->GetInstanceId(), b->transform()->position());
  }
};

TEST(HunterBattle, AMinuteWithoutHitsEndsAt62SecondsWithNothing) {
  ModesScene s;
  ASSERT_TRUE(s.EnterMode(BattleMode::HUNTER, [](UserData& u) { u.coins = 70; }));
  HunterBattle* hunter = s.Hunter();
  ASSERT_NE(hunter, nullptr);
  double start = Time::time();
  BirdLog birds;

  // The hero stands in its zone with endless arrows; the block is out of sight.
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 0.5f));
  glm::vec3 hero = s.Hero()->transform()->parent()->position();
  EXPECT_GE(hero.x, -12.5f);
  EXPECT_LE(hero.x, -7.5f);
  EXPECT_GE(hero.y, -3.0f);
  EXPECT_LE(hero.y, 0.0f);
  EXPECT_EQ(s.Hud()->arrowsText->text, "∞");
  EXPECT_EQ(s.Find("Block")->transform()->position(), glm::vec3(0, -100, 0));

  // No bird before 2 s, then one: the first comes ahead of the count-down.
  s.StepUntil(
      [&] {
        birds.Look();
        return Time::time() - start >= 1.95;
      },
      3.0f);
  EXPECT_TRUE(birds.firstSeen.empty());
  ASSERT_TRUE(s.StepUntil(
      [&] {
        birds.Look();
        return !birds.firstSeen.empty();
      },
      0.2f));
  // 59 at 3 s ... 1 at 61 s.
  ASSERT_TRUE(s.StepUntil(
      [&] {
        birds.Look();
        return CountDown(s) == "倒计时：59";
      },
      1.2f));
  EXPECT_NEAR(Time::time() - start, 3.0, 0.05);
  s.StepUntil(
      [&] {
        birds.Look();
        return Time::time() - start >= 61.9;
      },
      60.0f);
  EXPECT_EQ(CountDown(s), "倒计时：1");
  EXPECT_FALSE(s.Shown("UIBattle/HunterEndPanel"));

  ASSERT_TRUE(s.StepUntil(
      [&] {
        birds.Look();
        return s.Shown("UIBattle/HunterEndPanel");
      },
      0.2f));
  EXPECT_NEAR(Time::time() - start, 62.0, 0.05);
  EXPECT_EQ(CountDown(s), "倒计时：0");
  EXPECT_EQ(s.TextAt("UIBattle/HunterEndPanel/ImageBackground/TitleText"), "0#个");
  EXPECT_EQ(s.TextAt("UIBattle/HunterEndPanel/ImageBackground/Image3/TextCoins"),
            "获得金币：<color=#B34C00FF>0</color>");
  EXPECT_EQ(hunter->coins, 0);
  EXPECT_EQ(UserData::Instance().coins, 70);
  // Time up is not game over: nothing stops the hero.
  EXPECT_FALSE(hunter->gameOver);

  // The bird sent with the last tick arrives too: 61 in all, and no more come.
  s.StepUntil(
      [&] {
        birds.Look();
        return false;
      },
      3.0f);
  EXPECT_EQ(birds.firstSeen.size(), 61u);
  for (const auto& [id, at] : birds.firstSeen) {
    EXPECT_EQ(std::abs(at.x), HunterBattle::kBirdX);
    EXPECT_TRUE(at.y >= 2 && at.y <= 7 && at.y == std::floor(at.y)) << at.y;
  }
}

TEST(HunterBattle, APauseStopsTheCountDownAndTheBirds) {
  ModesScene s;
  ASSERT_TRUE(s.EnterMode(BattleMode::HUNTER));
  ASSERT_TRUE(s.StepUntil([&] { return CountDown(s) == "倒计时：30"; }, 33.0f));
  std::map<uint64_t, glm::vec3> before;
  for (Bird* b : ModesScene::Birds())
    before[b->gameObject()->GetInstanceId()] = b->transform()->position();
  ASSERT_FALSE(before.empty());

  Time::SetTimeScale(0);
  s.StepSeconds(10.0f);
  EXPECT_EQ(CountDown(s), "倒计时：30");
  std::map<uint64_t, glm::vec3> during;
  for (Bird* b : ModesScene::Birds())
    during[b->gameObject()->GetInstanceId()] = b->transform()->position();
  EXPECT_EQ(during, before) << "the birds stand still and none are sent";

  Time::SetTimeScale(1);
  s.StepSeconds(29.9f);
  EXPECT_EQ(CountDown(s), "倒计时：1");
  EXPECT_FALSE(s.Shown("UIBattle/HunterEndPanel"));
  EXPECT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/HunterEndPanel"); }, 0.2f));
}

TEST(HunterBattle, TwentyFiveBirdsHitPayTwentyFiveCoins) {
  ModesScene s;
  ASSERT_TRUE(s.EnterMode(BattleMode::HUNTER, [](UserData& u) { u.coins = 70; }));
  ASSERT_TRUE(s.StepUntil([&] { return !ModesScene::Birds().empty() && s.Hero(); }, 3.0f));
  s.StepSeconds(0.5f);  // the hero's arrow template arrives

  // One real arrow through a bird: it flies on, the bird goes in feathers.
  Bird* bird = ModesScene::Birds().front();
  Handle<GameObject> birdObj = bird->gameObject();
  ASSERT_NE(s.Hero()->arrowTemplate(), nullptr);
  auto* arrow = Instantiate(*s.Hero()->arrowTemplate())->GetComponent<Arrow>();
  arrow->Strike(bird->GetComponent<Collider2D>());
  EXPECT_EQ(s.Hud()->birdNumber->text, "x1");
  EXPECT_FALSE(arrow->isHingeJoint);
  ASSERT_TRUE(s.StepUntil([&] { return !birdObj; }, 0.5f));

  // And 24 more reported as arrows report them.
  for (int i = 0; i < 24; ++i) BattleManager::Instance()->OnHitBird();
  EXPECT_EQ(s.Hunter()->score, 25);
  EXPECT_EQ(s.Hud()->birdNumber->text, "x25");
  EXPECT_EQ(UserData::Instance().coins, 70) << "paid when the time is up, not before";

  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/HunterEndPanel"); }, 62.0f));
  EXPECT_EQ(s.Hunter()->coins, 25);
  EXPECT_EQ(UserData::Instance().coins, 95);
  // Paid is saved and shown at once, not when the scene closes.
  EXPECT_EQ(Prefs::GetInt("Coins"), 95);
  EXPECT_EQ(s.Hud()->scoreText->text, "95");
  EXPECT_EQ(s.TextAt("UIBattle/HunterEndPanel/ImageBackground/TitleText"), "25#个");
  EXPECT_EQ(s.TextAt("UIBattle/HunterEndPanel/ImageBackground/Image3/TextCoins"),
            "获得金币：<color=#B34C00FF>25</color>");

  // A bird hit after the time is up neither counts on the HUD nor pays: the two agree.
  BattleManager::Instance()->OnHitBird();
  s.StepSeconds(1.0f);
  EXPECT_EQ(s.Hud()->birdNumber->text, "x25");
  EXPECT_EQ(s.Hunter()->score, 25);
  EXPECT_EQ(UserData::Instance().coins, 95);
  EXPECT_EQ(s.TextAt("UIBattle/HunterEndPanel/ImageBackground/TitleText"), "25#个");
}

TEST(HunterBattle, ABirdThatCrossesUnhitIsGoneAndScoresNothing) {
  ModesScene s;
  ASSERT_TRUE(s.EnterMode(BattleMode::HUNTER));
  // Birds from both sides, each facing where it flies.
  std::map<uint64_t, Handle<GameObject>> watched;
  std::map<uint64_t, glm::vec3> from;
  ASSERT_TRUE(s.StepUntil(
      [&] {
        for (Bird* b : ModesScene::Birds()) {
          uint64_t id = b->gameObject()->GetInstanceId();
          if (watched.count(id)) continue;
          watched[id] = b->gameObject();
          from[id] = b->transform()->position();
          float yaw = b->transform()->localEulerAngles().y;
          EXPECT_NEAR(yaw, from[id].x > 0 ? 180.0f : 0.0f, 0.01f);
          EXPECT_EQ(b->transform()->localScale(), glm::vec3(HunterBattle::kBirdScale));
        }
        bool left = false, right = false;
        for (const auto& [id, at] : from) (at.x < 0 ? left : right) = true;
        return left && right;
      },
      12.0f));

  // The first bird flies 10 to 19 s at a steady pace and is gone at the far side.
  uint64_t first = from.begin()->first;
  Handle<GameObject> bird = watched[first];
  glm::vec3 start = from[first];
  glm::vec3 last = bird->transform()->position();
  ASSERT_TRUE(s.StepUntil(
      [&] {
        if (!bird) return true;
        last = bird->transform()->position();
        EXPECT_EQ(last.y, start.y);
        return false;
      },
      20.0f));
  EXPECT_NEAR(last.x, -start.x, 0.1f);
  EXPECT_EQ(s.Hunter()->score, 0);
  EXPECT_EQ(s.Hud()->birdNumber->text, "x0");
}

}  // namespace
}  // namespace qv::game
