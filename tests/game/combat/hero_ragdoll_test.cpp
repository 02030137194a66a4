// The hero's draw: strength, aim speed, the side clamps, loosing, the preview
// and the arrow count, through the combat arena's battle.

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/prefs.h"
#include "engine/physics/physics_system.h"
#include "engine/render/line_renderer.h"
#include "game/combat/aiming_line.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

using HeroDraw = CombatArena;

glm::vec2 Dir(float degrees) {
  float r = glm::radians(degrees);
  return {std::cos(r), std::sin(r)};
}

TEST_F(HeroDraw, DragLengthSetsTheStrength) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  // The first unit is slack; full strength at 6 units and beyond.
  const struct {
    float drag, rate;
  } cases[] = {{0.5f, 0}, {1, 0}, {2, 0.2f}, {3.5f, 0.5f}, {6, 1}, {9, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(hero->TouchBegin({0, 0}));
    ASSERT_TRUE(hero->TouchMove({-c.drag, 0}));
    EXPECT_NEAR(hero->aimingRate, c.rate, 1e-5f) << "drag " << c.drag;
  }
}

TEST_F(HeroDraw, SidesClampTheArm) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  const struct {
    SideEnum side;
    float dragDegrees, arm;
  } cases[] = {
      {SideEnum::LEFT, 180, 0},     // straight back: aim along +x
      {SideEnum::LEFT, 270, 60},    // straight down: the upper clamp
      {SideEnum::LEFT, 90, 300},    // straight up: 60 below the horizon
      {SideEnum::LEFT, 200, 20},    // down and left raises the aim
      {SideEnum::RIGHT, 90, 75},    // up: the clamp
      {SideEnum::RIGHT, 270, 285},  // down: the other clamp
      {SideEnum::RIGHT, 30, 30},    // within 75 of +x: as dragged
      {SideEnum::RIGHT, 200, 285},
  };
  for (const auto& c : cases) {
    hero->side = c.side;
    ASSERT_TRUE(hero->TouchBegin({0, 0}));
    ASSERT_TRUE(hero->TouchMove(Dir(c.dragDegrees) * 4.0f));
    EXPECT_NEAR(hero->armTFM->eulerAngles().z, c.arm, 1e-3f)
        << (c.side == SideEnum::LEFT ? "left" : "right") << " drag " << c.dragDegrees;
  }
}

TEST_F(HeroDraw, TheDrawEndTravelsAtTheAimSpeed) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(hero->speedAiming, 5.0f);
  // Press, then the finger jumps 6 units back and holds.
  game().PointerDown(Screen({0, 0}));   // a frame: the press
  game().PointerMove(Screen({-6, 0}));  // a frame: the end starts travelling
  game().Step(59);                      // 1 s of travel: the end has come 5 units
  EXPECT_NEAR(hero->aimingRate, 0.8f, 2e-3f);
  game().Step(11);
  EXPECT_LT(hero->aimingRate, 1.0f);
  game().Step(1);  // 1.2 s
  EXPECT_NEAR(hero->aimingRate, 1.0f, 1e-4f);
  game().PointerUp(Screen({-6, 0}));
  EXPECT_EQ(Arrows().size(), 1u);
  EXPECT_EQ(hero->arrowNum, 9998);
  EXPECT_EQ(hero->aimingRate, 0.0f);
}

// A slowed hero's draw end travels at a tenth of the aim speed.
TEST_F(HeroDraw, ASlowedHeroDrawsAtATenthOfTheSpeed) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(hero->speedAiming, 5.0f);
  hero->isSlowing = true;
  hero->effectTime = 100;
  game().PointerDown(Screen({0, 0}));
  game().PointerMove(Screen({-6, 0}));
  game().Step(59);  // 1 s of travel, as above: 0.5 units instead of 5
  EXPECT_NEAR(glm::distance(hero->startPosition, hero->endPosition), 0.5f, 2e-3f);
  EXPECT_EQ(hero->aimingRate, 0.0f) << "still within the slack";
  game().PointerUp(Screen({-6, 0}));
}

TEST_F(HeroDraw, AQuickReleaseLoosesNothing) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  game().PointerDown(Screen({0, 0}));
  game().PointerMove(Screen({-6, 0}));
  game().Step(11);                    // 0.2 s: one unit of drag, all slack
  game().PointerUp(Screen({-6, 0}));  // the release frame adds a twelfth of a unit
  EXPECT_TRUE(Arrows().empty());
  EXPECT_EQ(hero->arrowNum, 9999);
  EXPECT_EQ(Played("shoot"), 1);
  EXPECT_FALSE(hero->touchCircleBegin->activeSelf());
  EXPECT_FALSE(hero->touchCircleEnd->activeSelf());
}

TEST_F(HeroDraw, ReleaseBelowTheThresholdResetsAtItLooses) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  ASSERT_TRUE(hero->TouchEnd({-1.99f, 0}));  // 0.198
  EXPECT_TRUE(Arrows().empty());
  EXPECT_TRUE(hero->amtr->GetTrigger("reset"));
  EXPECT_FALSE(hero->isSleeping);

  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  EXPECT_FALSE(hero->amtr->GetTrigger("reset"));
  ASSERT_TRUE(hero->TouchEnd({-2, 0}));  // exactly 0.2
  EXPECT_EQ(Arrows().size(), 1u);
  EXPECT_EQ(hero->arrowNum, 9998);
  EXPECT_EQ(Played("shoot"), 2);
  EXPECT_EQ(Arrows().front()->gameObject()->layer(), Layers::NameToLayer("HeroArrow"));

  // The cool-down refuses a new draw until it has passed, even while paused.
  EXPECT_TRUE(hero->isSleeping);
  EXPECT_FALSE(hero->TouchBegin({0, 0}));
  Time::SetTimeScale(0);
  game().Step(31);
  EXPECT_FALSE(hero->isSleeping);
  EXPECT_FALSE(hero->TouchBegin({0, 0})) << "no draw starts while paused";
  Time::SetTimeScale(1);
  EXPECT_TRUE(hero->TouchBegin({0, 0}));
}

TEST_F(HeroDraw, AFullDrawLeavesAt20AndFollowsThePreview) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(hero->maxPower, 1000);
  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  ASSERT_TRUE(hero->TouchMove(Dir(200) * 6.0f));  // full, aiming 20 degrees up
  Transform* nocked = hero->arrowTFM.Get();
  glm::vec2 d = glm::vec2(nocked->right());
  glm::vec3 p = nocked->position();
  EXPECT_NEAR(nocked->eulerAngles().z, 20.0f, 1e-3f);
  auto preview = AimingLine::Points(p, d, 1.0f, 1000, 9);
  ASSERT_EQ(preview.size(), 10u);

  ASSERT_TRUE(hero->TouchEnd(Dir(200) * 6.0f));
  ASSERT_EQ(Arrows().size(), 1u);
  Arrow* arrow = Arrows().front();
  EXPECT_EQ(glm::vec2(arrow->transform()->position()), glm::vec2(p));

  auto& physics = game().world().GetSystem<PhysicsSystem>();
  physics.Step(0.02f);
  glm::vec2 v = arrow->body2d->velocity();
  glm::vec2 expectedV = 20.0f * d - glm::vec2(0, 0.1962f);
  EXPECT_NEAR(v.x, expectedV.x, 1e-3f);
  EXPECT_NEAR(v.y, expectedV.y, 1e-3f);
  glm::vec2 moved = glm::vec2(arrow->transform()->position()) - glm::vec2(p);
  EXPECT_NEAR(moved.x, expectedV.x * 0.02f, 1e-4f);
  EXPECT_NEAR(moved.y, expectedV.y * 0.02f, 1e-4f);

  // Every preview point is a place the arrow passes.
  std::vector<glm::vec2> path{glm::vec2(p), glm::vec2(arrow->transform()->position())};
  for (int i = 0; i < 40; ++i) {
    physics.Step(0.02f);
    path.push_back(glm::vec2(arrow->transform()->position()));
  }
  for (size_t k = 1; k < preview.size(); ++k) {
    float nearest = 1e9f;
    for (glm::vec2 q : path) nearest = std::min(nearest, glm::distance(q, glm::vec2(preview[k])));
    EXPECT_LT(nearest, 2e-3f) << "preview point " << k;
  }
}

TEST_F(HeroDraw, ThePreviewShowsTheArrowsLengthAboveTheThreshold) {
  UserData::Instance().arrowId = 3;
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  AimingLine* preview = nullptr;
  for (GameObject* go : World::Current()->objects())
    if (auto* a = go->GetComponent<AimingLine>()) preview = a;
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->lineLength, 12);
  EXPECT_EQ(preview->maxPower, 1000);

  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  ASSERT_TRUE(hero->TouchMove({-6, 0}));
  game().Step();
  EXPECT_EQ(preview->line->positionCount(), 13);
  ASSERT_TRUE(hero->TouchMove({-2, 0}));  // exactly 0.2
  game().Step();
  EXPECT_EQ(preview->line->positionCount(), 0);
}

TEST_F(HeroDraw, PreviewLengthsByArrowId) {
  const struct {
    int id, length;
  } cases[] = {{-1, 7}, {0, 7}, {1, 7}, {2, 9}, {3, 12}, {4, 15}, {5, 18}, {8, 18}};
  for (const auto& c : cases) EXPECT_EQ(AimingLine::LineLengthFor(c.id), c.length) << c.id;
}

TEST_F(HeroDraw, TheLastArrowIsReportedFourSecondsLater) {
  HeroRagdoll* hero = PlaceHero({-6, -2.5f, 0}, 1);
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  ASSERT_TRUE(hero->TouchEnd({-6, 0}));
  EXPECT_EQ(hero->arrowNum, 0);
  game().StepSeconds(3.9f);
  EXPECT_EQ(battle_->noArrows, 0);
  game().StepSeconds(0.2f);
  EXPECT_EQ(battle_->noArrows, 1);

  // Later draws sound but loose nothing.
  size_t arrows = Arrows().size();
  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  ASSERT_TRUE(hero->TouchEnd({-6, 0}));
  EXPECT_EQ(Arrows().size(), arrows);
  EXPECT_EQ(hero->arrowNum, 0);
  EXPECT_EQ(Played("shoot"), 2);
  game().StepSeconds(4.5f);
  EXPECT_EQ(battle_->noArrows, 1);
}

TEST_F(HeroDraw, TheDuelHearsTheAimThrottledAndEachShot) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  std::vector<int> aimFrames;
  std::vector<std::pair<float, float>> shots;
  hero->onAiming = [&](float, float) { aimFrames.push_back(int(Time::frameCount())); };
  hero->onShot = [&](float rate, float angle) { shots.push_back({rate, angle}); };
  EXPECT_EQ(Prefs::GetInt("teach", 0), 0);

  game().PointerDown(Screen({0, 0}));
  game().PointerMove(Screen(Dir(200) * 6.0f));
  game().Step(40);
  EXPECT_EQ(Prefs::GetInt("teach", 0), 1) << "the first draw dismisses the hint";
  // The first aiming frame, then about every 0.1 s.
  ASSERT_GE(aimFrames.size(), 5u);
  for (size_t i = 1; i < aimFrames.size(); ++i) EXPECT_EQ(aimFrames[i] - aimFrames[i - 1], 7);
  game().Step(40);
  game().PointerUp(Screen(Dir(200) * 6.0f));
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_FLOAT_EQ(shots[0].first, 1.0f);
  EXPECT_NEAR(shots[0].second, 20.0f, 1e-2f);

  // Off its turn the hero neither draws nor reports.
  game().StepSeconds(0.6f);
  hero->IsMyRound = false;
  size_t reports = aimFrames.size();
  EXPECT_FALSE(hero->TouchBegin({0, 0}));
  game().PointerDown(Screen({0, 0}));
  game().PointerMove(Screen({-6, 0}));
  game().Step(30);
  game().PointerUp(Screen({-6, 0}));
  EXPECT_EQ(aimFrames.size(), reports);
  EXPECT_EQ(shots.size(), 1u);
  EXPECT_EQ(Arrows().size(), 1u);
}

// Neither a dead nor a frozen hero may release, so the draw they were in must end with
// them: no preview left behind (after death it followed the thrown bow), and no shot at
// the old strength when a frozen player lets go afterwards.
TEST_F(HeroDraw, DeathOrFreezeMidDrawEndsTheDraw) {
  const struct {
    const char* what;
    int arrowId;
  } cases[] = {{"killed", 1}, {"frozen", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeroRagdoll* hero = PlaceHero();
    ASSERT_NE(hero, nullptr);
    AimingLine* preview = nullptr;
    for (GameObject* go : World::Current()->objects())
      if (auto* a = go->GetComponent<AimingLine>(); a && !go->IsDestroyPending()) preview = a;
    ASSERT_NE(preview, nullptr);
    game().PointerDown(Screen({0, 0}));
    game().PointerMove(Screen({-6, 0}));
    game().Step(60);
    ASSERT_GT(hero->aimingRate, AimingLine::kMinRate);
    ASSERT_GT(preview->line->positionCount(), 0);

    hero->SetHealth(1);
    GameObject* strike = Instantiate(*hero->arrowTemplate());
    auto* arrow = strike->GetComponent<Arrow>();
    arrow->Data = ArrowRowOf(c.arrowId);
    hero->HurtByArrow(arrow, hero->transform()->Find("body")->GetComponent<Collider2D>(), 1000);
    game().Step();
    EXPECT_EQ(hero->aimingRate, 0.0f);
    EXPECT_EQ(preview->line->positionCount(), 0);
    EXPECT_FALSE(hero->touchCircleBegin->activeSelf());
    EXPECT_FALSE(hero->touchCircleEnd->activeSelf());

    // Still holding through the freeze (or past death), then letting go.
    size_t arrows = Arrows().size();
    game().StepSeconds(2.2f);
    EXPECT_FALSE(hero->isFrozen);
    EXPECT_EQ(preview->line->positionCount(), 0);
    game().PointerUp(Screen({-6, 0}));
    game().Step(2);
    EXPECT_EQ(Arrows().size(), arrows) << "nothing loosed";
    EXPECT_EQ(hero->arrowNum, 9999);
    Destroy(hero->transform()->parent()->gameObject());
    Destroy(preview->gameObject());
    game().Step();
  }
}

// The report of an empty quiver belongs to the hero that emptied it, while it is still
// empty: a hero gone (revived as a new one) or refilled in the 4 s hears nothing.
TEST_F(HeroDraw, TheOutOfArrowsReportIsDroppedForADeadOrRefilledHero) {
  for (const char* what : {"dead", "refilled", "refilled and empty again"}) {
    SCOPED_TRACE(what);
    battle_->noArrows = 0;
    HeroRagdoll* hero = PlaceHero({-6, -2.5f, 0}, 1);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->TouchBegin({0, 0}));
    ASSERT_TRUE(hero->TouchEnd({-6, 0}));
    ASSERT_EQ(hero->arrowNum, 0);
    game().StepSeconds(2.0f);
    std::string w = what;
    if (w == "dead") {
      hero->Die();
    } else {
      hero->Supply(1);
      if (w != "refilled") {
        game().StepSeconds(0.6f);  // the cool-down
        ASSERT_TRUE(hero->TouchBegin({0, 0}));
        ASSERT_TRUE(hero->TouchEnd({-6, 0}));
        ASSERT_EQ(hero->arrowNum, 0);
      }
    }
    game().StepSeconds(2.2f);
    EXPECT_EQ(battle_->noArrows, 0) << "the first report came";
    game().StepSeconds(2.0f);
    EXPECT_EQ(battle_->noArrows, w == "refilled and empty again" ? 1 : 0);
    Destroy(hero->transform()->parent()->gameObject());
    game().Step();
  }
}

TEST_F(HeroDraw, SupplyRefillsAndShowsItsEffect) {
  HeroRagdoll* hero = PlaceHero({-6, -2.5f, 0}, 0);
  ASSERT_NE(hero, nullptr);
  hero->currentHealth = 3;
  hero->Supply(12);
  EXPECT_EQ(hero->arrowNum, 12);
  EXPECT_EQ(hero->currentHealth, hero->maxHealth);
  EXPECT_FLOAT_EQ(hero->healthRedTFM->localScale().x, 0.0f);
  ASSERT_TRUE(WaitFor([] { return CountNamed("SupplyEffect") == 1; }));
  EXPECT_EQ(SceneManager::FindObject("SupplyEffect")->transform()->parent(), hero->transform());
  game().StepSeconds(3.1f);
  EXPECT_EQ(CountNamed("SupplyEffect"), 0);
}

}  // namespace
}  // namespace qv::game::combat_test
