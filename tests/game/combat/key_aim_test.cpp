// Aiming by keys and gamepad: the virtual drag they make, and that a duel hears
// the same shot from keys as from a finger pulling the same drag.

#include "game/combat/key_aim.h"

#include "engine/core/input.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

// Each row sets an elevation and strength, takes the drag made from them and reads both back
// through the ragdoll's own functions. On the left the arm angle is the elevation itself, so -35
// reads 325; on the right it is mirrored, so 20 reads 340. The row with strength 0 still expects
// 285, so even a drag with no strength must keep a direction.
TEST(KeyAimDrag, GivesBackItsStrengthAndArmAngle) {
  const struct {
    SideEnum side;
    float elevation, strength, arm;
  } cases[] = {
      {SideEnum::LEFT, 20, 0.6f, 20},   {SideEnum::LEFT, -35, 0.1f, 325},
      {SideEnum::LEFT, 60, 1.0f, 60},   {SideEnum::LEFT, 90, 0.5f, 60},  // past the clamp
      {SideEnum::RIGHT, 20, 0.6f, 340}, {SideEnum::RIGHT, -40, 0.3f, 40},
      {SideEnum::RIGHT, 75, 0.0f, 285}, {SideEnum::RIGHT, 0, 1.0f, 0},
  };
  for (const auto& c : cases) {
    KeyAim aim;
    aim.Set(c.elevation, c.strength, c.side);
    glm::vec2 drag = aim.Drag(c.side);
    const char* side = c.side == SideEnum::LEFT ? "left" : "right";
    EXPECT_NEAR(Ragdoll::DrawStrength(drag), c.strength, 1e-4f) << side << " " << c.elevation;
    float arm = Ragdoll::NormalizeAngle(Ragdoll::ClampAim(c.side, Ragdoll::DragAngle(drag)));
    // The fold by 360 makes a full turn count as 0, the angle the level row expects.
    EXPECT_NEAR(std::fmod(arm, 360.0f), c.arm, 1e-2f) << side << " " << c.elevation;
  }
}

TEST(KeyAimDrag, HeldKeysStartFineAndSpeedUp) {
  KeyAim aim;
  // Starting at -60 leaves 120 degrees of travel below the upper bound, so the clamp cannot cut
  // short the steps measured below.
  aim.Set(-60, 0.5f, SideEnum::LEFT);
  KeyAim::Command up;
  up.raise = 1;
  up.keys = true;
  const float frame = 1.0f / 60.0f;
  aim.Update(up, frame, SideEnum::LEFT);
  float firstStep = aim.elevation() + 60;
  EXPECT_GT(firstStep, 0.0f);
  EXPECT_LT(firstStep, 1.0f) << "a tap moves the aim by well under a degree";
  // With the first step, this holds the key for 51 frames, about 0.85 s; by then one frame must
  // move the aim at the full fast rate.
  for (int i = 0; i < 50; ++i) aim.Update(up, frame, SideEnum::LEFT);
  float before = aim.elevation();
  aim.Update(up, frame, SideEnum::LEFT);
  EXPECT_NEAR(aim.elevation() - before, KeyAim::kFastDegrees * frame, 1e-3f);
  // Letting go and pressing again starts slow again.
  aim.Update({}, frame, SideEnum::LEFT);
  // Read after the empty command, so the difference below holds only the new press's first step.
  before = aim.elevation();
  aim.Update(up, frame, SideEnum::LEFT);
  EXPECT_NEAR(aim.elevation() - before, firstStep, 1e-4f);
  // The arm's range bounds it.
  for (int i = 0; i < 200; ++i) aim.Update(up, frame, SideEnum::LEFT);
  EXPECT_FLOAT_EQ(aim.elevation(), 60.0f);
}

using KeyDraw = CombatArena;

TEST_F(KeyDraw, KeysLooseTheShotAFingerWouldForTheSameDrag) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  for (SideEnum side : {SideEnum::LEFT, SideEnum::RIGHT}) {
    hero->side = side;
    // The callbacks capture this pass's vectors by reference, so both are set anew for each side
    // before any frame runs.
    std::vector<std::pair<float, float>> aims, shots;
    hero->onAiming = [&](float rate, float angle) { aims.push_back({rate, angle}); };
    hero->onShot = [&](float rate, float angle) { shots.push_back({rate, angle}); };
    hero->keyAim.Set(25, 0.7f, side);

    // Enter starts a draw toward the held aim; the end travels there, Enter looses.
    Input::KeyDown(KeyCode::Return);
    game().Step();
    Input::KeyUp(KeyCode::Return);
    EXPECT_TRUE(hero->keyDrawing);
    // A strength of 0.7 is a drag of 4.5 units, one of slack and 0.7 of the other five; at 5 units
    // a second it arrives in 0.9 s.
    game().StepSeconds(2.0f);
    ASSERT_FALSE(aims.empty());
    // Copied now, because the finger's draw appends to the same list.
    std::pair<float, float> keyAimReport = aims.back();
    Input::KeyDown(KeyCode::Return);
    game().Step();
    Input::KeyUp(KeyCode::Return);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_FALSE(hero->keyDrawing);
    EXPECT_FALSE(hero->touchCircleBegin->activeSelf()) << "the circles go with the shot";

    // A finger pulling the same drag, after the cool-down.
    game().StepSeconds(1.0f);
    glm::vec2 from{0, 0};
    game().PointerDown(Screen(from));
    game().PointerMove(Screen(from + hero->keyAim.Drag(side)));
    game().StepSeconds(2.0f);
    game().PointerUp(Screen(from + hero->keyAim.Drag(side)));
    game().Step();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NEAR(shots[1].first, shots[0].first, 1e-2f);
    EXPECT_NEAR(shots[1].second, shots[0].second, 0.5f);
    EXPECT_NEAR(aims.back().first, keyAimReport.first, 1e-2f);
    EXPECT_NEAR(aims.back().second, keyAimReport.second, 0.5f);
    // Lets the cool-down pass, or the next side's first Return would be refused.
    game().StepSeconds(1.0f);
  }
}

TEST_F(KeyDraw, OffItsTurnTheKeysDoNotDraw) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  int shots = 0;
  hero->onShot = [&](float, float) { ++shots; };
  hero->IsMyRound = false;
  Input::KeyDown(KeyCode::UpArrow);
  game().StepSeconds(0.3f);
  Input::KeyUp(KeyCode::UpArrow);
  // One more frame after the key is up, so a shot on release would be counted too.
  game().Step();
  EXPECT_FALSE(hero->keyDrawing);
  EXPECT_EQ(shots, 0);
}

}  // namespace
}  // namespace qv::game::combat_test
