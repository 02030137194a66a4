// The apple mode through the real "Battle" scene: where each pair stands, apple and head
// hits, misses across pairs, a target killed by body hits, and the game ending once.
#include "game/battle/apple_battle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/prefs.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/game_panel.h"
#include "game/combat/arrow.h"
#include "tests/game/modes/modes_scene.h"

namespace qv::game {
namespace {

using testing::ModesScene;

const char* kScreen = "UIBattle/AppleEndPanel";

glm::vec3 Stand(Ragdoll* fighter) { return fighter->transform()->parent()->position(); }

// An arrow of the player's kind striking a part of the target, as its flight would.
Arrow* StrikeTarget(ModesScene& s, EnemyRagdoll* target, const std::string& part) {
  Transform* t = target->transform()->Find(part);
  EXPECT_NE(t, nullptr) << part;
  if (!t || !s.Hero() || !s.Hero()->arrowTemplate()) return nullptr;
  auto* arrow = Instantiate(*s.Hero()->arrowTemplate())->GetComponent<Arrow>();
  arrow->Data = TableManager::Instance().ArrowTable()->GetRow(UserData::Instance().arrowId);
  arrow->transform()->SetPosition(t->position());
  arrow->Strike(t->gameObject()->GetComponent<Collider2D>());
  return arrow;
}

struct AppleGame {
  ModesScene s;
  AppleBattle* apple = nullptr;

  bool Start(const std::function<void(UserData&)>& adjust = {}) {
    if (!s.EnterMode(BattleMode::APPLE, adjust)) return false;
    apple = s.Apple();
    return apple && NextPair();
  }
  /// Waits for a hero and a target that are not the ones given (held by handle: the
  /// old ones are gone by then, and a new fighter may take a gone one's address).
  bool NextPair(Handle<Ragdoll> oldHero = {}, Handle<Ragdoll> oldTarget = {}) {
    auto isNew = [](Ragdoll* now, const Handle<Ragdoll>& old) {
      return now && (!old || now != old.Get());
    };
    return s.StepUntil(
        [&] {
          auto targets = s.Targets();
          return isNew(s.Hero(), oldHero) && !targets.empty() && isNew(targets.back(), oldTarget) &&
                 s.Hero()->arrowTemplate();
        },
        2.6f);
  }
  EnemyRagdoll* Target() { return s.Targets().empty() ? nullptr : s.Targets().back(); }
  /// An apple hit on the current pair, and the next pair in.
  bool Score() {
    Handle<Ragdoll> hero = s.Hero(), target = Target();
    if (!target) return false;
    BattleManager::Instance()->OnHitApple(target.Get());
    return NextPair(hero, target);
  }
};

TEST(AppleBattle, PairsStandFurtherApartWithTheScoreThenAtTheEndsAtRandomHeights) {
  AppleGame g;
  ASSERT_TRUE(g.Start());
  EXPECT_EQ(g.s.Find("Block")->transform()->position(), glm::vec3(0, -100, 0));
  EXPECT_EQ(g.s.Hud()->arrowsText->text, "∞");
  std::vector<float> heroHeights, targetHeights;
  for (int score = 0; score <= 8; ++score) {
    SCOPED_TRACE("score " + std::to_string(score));
    glm::vec3 hero = Stand(g.s.Hero()), target = Stand(g.Target());
    if (score <= 5) {
      EXPECT_EQ(hero, glm::vec3(-2.0f * score - 3, -2.53f, 0));
      EXPECT_EQ(target, glm::vec3(2.0f * score + 3, -2.53f, 0));
    } else {
      EXPECT_EQ(hero.x, -13.0f);
      EXPECT_EQ(target.x, 13.0f);
      for (float y : {hero.y, target.y}) {
        EXPECT_GE(y, -2.53f);
        EXPECT_LE(y, 4.0f);
      }
      heroHeights.push_back(hero.y);
      targetHeights.push_back(target.y);
    }
    // Every target stands in its apple pose, the apple on its head.
    Transform* appleTfm = g.Target()->transform()->Find("body/head/apple");
    ASSERT_NE(appleTfm, nullptr);
    EXPECT_GT(appleTfm->position().y, g.Target()->transform()->Find("body/head")->position().y);
    ASSERT_TRUE(g.Score());
  }
  // Three pairs at the ends, drawn independently: the heights vary.
  EXPECT_NE(heroHeights[0], heroHeights[1]);
  EXPECT_NE(targetHeights[1], targetHeights[2]);
  EXPECT_NE(heroHeights[2], targetHeights[2]);
  EXPECT_EQ(g.apple->score, 9);
  EXPECT_EQ(g.s.Hud()->appleNumber->text, "x9");
}

TEST(AppleBattle, AnAppleHitScoresAndReplacesThePairTwoSecondsLater) {
  AppleGame g;
  ASSERT_TRUE(g.Start());
  EnemyRagdoll* target = g.Target();
  HeroRagdoll* hero = g.s.Hero();
  Handle<Ragdoll> oldHero = hero, oldTarget = target;
  Handle<GameObject> targetPlatform = target->transform()->parent()->gameObject();
  Handle<GameObject> heroPlatform = hero->transform()->parent()->gameObject();
  GameObject* appleObj = target->transform()->Find("body/head/apple")->gameObject();

  Arrow* arrow = StrikeTarget(g.s, target, "body/head/apple");
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(g.apple->score, 1);
  EXPECT_EQ(g.s.Hud()->appleNumber->text, "x1");
  EXPECT_FALSE(appleObj->GetComponent<SpriteRenderer>()->enabled()) << "the apple burst";
  EXPECT_EQ(arrow->transform()->parent(), nullptr) << "the arrow flies on";
  EXPECT_EQ(target->currentHealth, target->maxHealth);
  // A second arrow through the burst apple brings no second pair.
  StrikeTarget(g.s, target, "body/head/apple");
  EXPECT_EQ(g.apple->score, 1);

  g.s.StepSeconds(1.7f);
  EXPECT_TRUE(targetPlatform);
  EXPECT_TRUE(heroPlatform);
  g.s.StepSeconds(0.2f);
  EXPECT_FALSE(targetPlatform);
  EXPECT_FALSE(heroPlatform);
  EXPECT_TRUE(g.s.Targets().empty());
  ASSERT_TRUE(g.NextPair(oldHero, oldTarget));
  EXPECT_EQ(Stand(g.s.Hero()).x, -5.0f);
  EXPECT_EQ(Stand(g.Target()).x, 5.0f);
  EXPECT_EQ(g.s.Targets().size(), 1u);
  EXPECT_FALSE(g.apple->gameOver);
}

TEST(AppleBattle, AHeadHitScoresAndTheTargetCollapsesAlive) {
  AppleGame g;
  ASSERT_TRUE(g.Start());
  EnemyRagdoll* target = g.Target();
  ASSERT_NE(StrikeTarget(g.s, target, "body/head"), nullptr);
  EXPECT_EQ(g.apple->score, 1);
  EXPECT_FALSE(target->IsDead);
  EXPECT_EQ(target->currentHealth, target->maxHealth);
  auto* head = target->transform()->Find("body/head")->GetComponent<Rigidbody2D>();
  ASSERT_NE(head, nullptr);
  EXPECT_FALSE(head->isKinematic()) << "the figure falls as a rag doll";
  EXPECT_FALSE(g.apple->gameOver);
  ASSERT_TRUE(g.NextPair(g.s.Hero(), target)) << "the pair is replaced as after an apple";
}

TEST(AppleBattle, ThreeMissesEndTheGameOnTheThirdAcrossPairs) {
  struct Case {
    int bestBefore, bestAfter;
  };
  for (Case c : {Case{2, 4}, Case{9, 9}}) {
    SCOPED_TRACE("best apples before: " + std::to_string(c.bestBefore));
    AppleGame g;
    ASSERT_TRUE(g.Start([&](UserData& u) {
      u.coins = 30;
      u.bestApple = c.bestBefore;
    }));
    BattleManager* m = BattleManager::Instance();
    m->OnHitFloor();
    ASSERT_TRUE(g.Score());
    ASSERT_TRUE(g.Score());
    m->OnHitFloor();
    ASSERT_TRUE(g.Score());
    ASSERT_TRUE(g.Score());
    // Two misses so far, over three pairs: two markers and the game goes on.
    EXPECT_EQ(g.apple->dropTimes, 2);
    EXPECT_TRUE(g.s.Hud()->appleTag2->enabled());
    EXPECT_FALSE(g.s.Hud()->appleTag3->enabled());
    EXPECT_FALSE(g.apple->gameOver);

    m->OnHitFloor();
    EXPECT_TRUE(g.apple->gameOver);
    EXPECT_TRUE(g.s.Hud()->appleTag3->enabled());
    EXPECT_EQ(g.apple->coins, 8);
    UserData& u = UserData::Instance();
    EXPECT_EQ(u.coins, 38);
    EXPECT_EQ(u.bestApple, c.bestAfter);
    EXPECT_EQ(Prefs::GetInt("Coins"), 38) << "saved at once";
    EXPECT_EQ(g.s.Hud()->scoreText->text, "38");

    g.s.StepSeconds(1.9f);
    EXPECT_FALSE(g.s.Shown(kScreen));
    ASSERT_TRUE(g.s.StepUntil([&] { return g.s.Shown(kScreen); }, 0.2f));
    EXPECT_EQ(g.s.TextAt("UIBattle/AppleEndPanel/ImageBackground/TitleText"), "4#只");
    EXPECT_EQ(g.s.TextAt("UIBattle/AppleEndPanel/ImageBackground/Image3/TextCoins"),
              "获得金币：<color=#B34C00FF>8</color>");
    EXPECT_EQ(g.s.TextAt("UIBattle/AppleEndPanel/ImageBackground/BestText"),
              "历史最佳:" + std::to_string(c.bestAfter));
  }
}

// The screen's 2 s delay runs on through a pause: continuing must not hide the screen
// that opened under the dialog, or the player is left with a battle that is over.
TEST(AppleBattle, APauseBeforeTheResultScreenLeavesItOpenOnContinue) {
  AppleGame g;
  ASSERT_TRUE(g.Start());
  BattleManager* m = BattleManager::Instance();
  for (int i = 0; i <= AppleBattle::kMissesAllowed; ++i) m->OnHitFloor();
  ASSERT_TRUE(g.apple->gameOver);
  g.s.StepSeconds(1.0f);
  g.s.Click("UIBattle/GamePanel/PauseButton");
  g.s.StepSeconds(1.5f);
  ASSERT_TRUE(g.s.Shown(kScreen));
  g.s.Click("UIBattle/PausePanel/BtnContinue");
  EXPECT_FALSE(g.s.Shown("UIBattle/PausePanel"));
  ASSERT_TRUE(g.s.Shown(kScreen));
  g.s.Click("UIBattle/AppleEndPanel/ImageBackground/BtnMenu");
  g.s.game().Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
}

TEST(AppleBattle, AKillingBodyHitEndsTheGameAtOnce) {
  AppleGame g;
  ASSERT_TRUE(g.Start([](UserData& u) { u.coins = 0; }));
  ASSERT_TRUE(g.Score());
  EnemyRagdoll* target = g.Target();
  target->currentHealth = 1;
  ASSERT_NE(StrikeTarget(g.s, target, "body"), nullptr);
  EXPECT_TRUE(target->IsDead);
  EXPECT_TRUE(g.apple->gameOver);
  EXPECT_EQ(g.apple->score, 1);
  EXPECT_EQ(UserData::Instance().coins, 2);
  EXPECT_TRUE(g.s.StepUntil([&] { return g.s.Shown(kScreen); }, 2.1f));
}

TEST(AppleBattle, AfterTheEndLaterMissesAndKillsChangeNothingAndTheArrivingPairStays) {
  AppleGame g;
  ASSERT_TRUE(g.Start([](UserData& u) { u.coins = 0; }));
  BattleManager* m = BattleManager::Instance();
  Handle<Ragdoll> hero = g.s.Hero(), target = g.Target();
  m->OnHitApple(target.Get());
  // The pair is on its way when the third miss ends the game.
  g.s.StepSeconds(0.5f);
  for (int i = 0; i < 3; ++i) m->OnHitFloor();
  EXPECT_TRUE(g.apple->gameOver);
  EXPECT_EQ(UserData::Instance().coins, 2);

  ASSERT_TRUE(g.NextPair(hero, target));
  EnemyRagdoll* late = g.Target();
  // A placed hero clears the flag; the game stays over all the same.
  g.s.game().Step();
  EXPECT_TRUE(g.apple->gameOver);
  m->OnHitFloor();
  late->currentHealth = 1;
  ASSERT_NE(StrikeTarget(g.s, late, "body"), nullptr);
  EXPECT_TRUE(late->IsDead);
  m->OnHitApple(late);
  EXPECT_EQ(UserData::Instance().coins, 2) << "paid once";
  EXPECT_EQ(g.apple->score, 1);
  ASSERT_TRUE(g.s.StepUntil([&] { return g.s.Shown(kScreen); }, 2.0f));
  EXPECT_EQ(g.s.TextAt("UIBattle/AppleEndPanel/ImageBackground/TitleText"), "1#只");
  // The pair stays on the field; nobody replaces it.
  g.s.StepSeconds(3.0f);
  EXPECT_EQ(g.Target(), late);
  EXPECT_TRUE(g.s.Hero());
  EXPECT_EQ(UserData::Instance().coins, 2);
}

// Each mode rotates only the hints that hold there: no "a head shot kills" where a head
// shot loses (the apple) or there are only birds, no "arrows refill" where they never
// run out.
TEST(ModeHints, OnlyHintsThatHoldInTheModeAreShown) {
  const struct {
    BattleMode mode;
    std::vector<size_t> never;
  } cases[] = {
      {BattleMode::APPLE, {0, 2}},
      {BattleMode::HUNTER, {0, 2}},
      {BattleMode::ENDLESS, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    ModesScene s;
    ASSERT_TRUE(s.EnterMode(c.mode));
    const auto& hints = s.Hud()->tishi;
    std::set<std::string> seen;
    for (int i = 0; i < 5 * 8; ++i) {
      seen.insert(s.TextAt("UIBattle/GamePanel/HintBar/TishiText"));
      s.StepSeconds(1.0f);
      // A hunt's minute runs out; its result screen is not what is looked at here.
      if (s.Hud() == nullptr) break;
    }
    for (size_t n : c.never) EXPECT_EQ(seen.count(hints[n]), 0u) << hints[n];
    EXPECT_GE(seen.size(), 2u) << "the others still rotate";
  }
}

}  // namespace
}  // namespace qv::game
