// The remote opponent: replayed shots, its aiming rule by side, and loosing
// toward the player from either side.

#include <cmath>

#include "engine/render/line_renderer.h"
#include "game/combat/aiming_line.h"
#include "game/combat/arrow.h"
#include "game/data/hero_row.h"
#include "game/net/net_player.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

// Fixture for the remote fighter. The tests drive it through the calls a match would make
// (NetAiming and NetShot for replayed input, TouchBegin and TouchMove for the aiming rule,
// AimStart for self-play) and judge it by the arrows, sounds and arm angle that follow.
class RemoteOpponent : public CombatArena {
 protected:
  // Returns the NetPlayer found below the platform, or null after a recorded failure when the
  // prefab does not load, so callers assert on the result before using it.
  NetPlayer* PlaceNetPlayer(glm::vec3 at, SideEnum side) {
    auto prefab = Resources::Load<Prefab>("Prefab/NetPlayer1");
    EXPECT_TRUE(prefab);
    if (!prefab) return nullptr;
    GameObject* platform = Instantiate(*prefab, at, glm::quat(1, 0, 0, 0));
    // The right-hand fighter faces left through a negative x scale on the platform, so everything
    // below it inherits the mirror.
    if (side == SideEnum::RIGHT) platform->transform()->SetLocalScale({-1, 1, 1});
    auto* np = platform->GetComponentInChildren<NetPlayer>();
    np->side = side;
    np->arrowId = 1;
    // Side, arrow and hero row are set before Appear, because the next test expects values such as
    // health 10 to be in place once it has run.
    np->Data = TableManager::Instance().HeroTable()->GetRow(1);
    np->Appear();
    np->IsMyRound = true;
    // The arrow template and the sounds may arrive some steps later; the shots below need the
    // first and the Played counts the second.
    WaitFor([&] { return np->arrowTemplate() && SoundsIn(np); });
    return np;
  }
};

TEST_F(RemoteOpponent, AppearsAsleepWithItsRowAndArrow) {
  NetPlayer* np = PlaceNetPlayer({4, -2.5f, 0}, SideEnum::RIGHT);
  ASSERT_NE(np, nullptr);
  EXPECT_EQ(np->name(), "NetPlayer");
  EXPECT_TRUE(np->isSleeping);
  EXPECT_EQ(np->maxHealth, 10);
  EXPECT_EQ(np->speedAiming, NetPlayer::kAutoAimSpeed);
  EXPECT_EQ(np->startPosition, glm::vec2(4, -2.5f));
  EXPECT_EQ(np->arrowImg->sprite->texture->path, "Texture2D/Arrow1");
  EXPECT_EQ(np->transform()->Find("body/head")->gameObject()->layer(),
            Layers::NameToLayer("Enemy"));
}

TEST_F(RemoteOpponent, AWeakShotLaunchesNothing) {
  NetPlayer* np = PlaceNetPlayer({4, -2.5f, 0}, SideEnum::RIGHT);
  ASSERT_NE(np, nullptr);
  // A rate of 0.15 is too weak for an arrow, yet the rest of the shot still runs: the sound plays,
  // the animator is told to reset and the fighter goes back to sleep.
  np->NetShot(0.15f, 10);
  game().Step();
  EXPECT_TRUE(Arrows().empty());
  EXPECT_EQ(Played("shoot"), 1);
  EXPECT_TRUE(np->amtr->GetTrigger("reset"));
  EXPECT_TRUE(np->isSleeping);
  EXPECT_FALSE(np->bShot);
}

TEST_F(RemoteOpponent, AShotFliesTowardThePlayerFromEitherSide) {
  for (SideEnum side : {SideEnum::RIGHT, SideEnum::LEFT}) {
    float x = side == SideEnum::RIGHT ? 4.0f : -4.0f;
    NetPlayer* np = PlaceNetPlayer({x, -2.5f, 0}, side);
    ASSERT_NE(np, nullptr);
    // Counted afresh on each pass, since the arrow from the other side's pass may still be in the
    // world.
    size_t before = Arrows().size();
    np->NetShot(1.0f, 0);
    game().Step(4);  // the shot, then at least one physics step
    ASSERT_EQ(Arrows().size(), before + 1);
    Arrow* arrow = Arrows().back();
    EXPECT_EQ(arrow->gameObject()->layer(), Layers::NameToLayer("EnemyArrow"));
    // Full rate at angle 0 gives a level shot of 20 units a second. Gravity leaves the x part
    // alone, so the sign tells the side: -20 from the right, +20 from the left.
    float vx = arrow->body2d->velocity().x;
    if (side == SideEnum::RIGHT)
      EXPECT_NEAR(vx, -20.0f, 0.05f);
    else
      EXPECT_NEAR(vx, 20.0f, 0.05f);
    // The fighter is a child of its platform, so the parent is destroyed to remove both; the step
    // after it lets the pending destruction happen before the next fighter is placed.
    Destroy(np->transform()->parent()->gameObject());
    game().Step();
  }
}

TEST_F(RemoteOpponent, AimingRuleBySide) {
  NetPlayer* np = PlaceNetPlayer({4, -2.5f, 0}, SideEnum::RIGHT);
  ASSERT_NE(np, nullptr);
  // Drag direction in, arm angle out, in degrees. On the right 300 is kept, while 200 and 100 come
  // out as 285 and 75. On the left the arm is turned half round: 170 gives 350, and 250 would give
  // 70 but stops at 60.
  const struct {
    SideEnum side;
    float drag, arm;
  } cases[] = {{SideEnum::RIGHT, 200, 285},
               {SideEnum::RIGHT, 100, 75},
               {SideEnum::RIGHT, 300, 300},
               {SideEnum::LEFT, 250, 60},
               {SideEnum::LEFT, 170, 350}};
  for (const auto& c : cases) {
    np->side = c.side;
    // One fighter serves all the cases, so it is woken by hand before each touch.
    np->isSleeping = false;
    float r = glm::radians(c.drag);
    ASSERT_TRUE(np->TouchBegin({0, 0}));
    // A drag of 7 units is long enough to bring aimingRate to its full 1.
    ASSERT_TRUE(np->TouchMove(7.0f * glm::vec2(std::cos(r), std::sin(r))));
    EXPECT_NEAR(Ragdoll::NormalizeAngle(np->aimAngle), c.arm, 1e-3f) << c.drag;
    EXPECT_FLOAT_EQ(np->aimingRate, 1.0f);
  }
}

// The arm as drawn (mirror included): where its +x points on screen, in degrees.
float DrawnDegrees(const Transform* t) {
  // The zero w drops the translation and leaves the direction, with the parents' negative scale
  // included.
  glm::vec2 d(t->localToWorldMatrix() * glm::vec4(1, 0, 0, 0));
  return Ragdoll::NormalizeAngle(glm::degrees(std::atan2(d.y, d.x)));
}

float FlightDegrees(const Arrow* arrow) {
  glm::vec2 v = arrow->body2d->velocity();
  return Ragdoll::NormalizeAngle(glm::degrees(std::atan2(v.y, v.x)));
}

// A duel's right-hand fighter is mirrored by its x scale. Its arm, its aiming line
// and its arrow must agree for every angle, and an aim sent with the mirrored
// fighter's angle must replay the same on the other screen.
TEST_F(RemoteOpponent, AMirroredFighterShowsWhereItShootsAndReplaysTheSame) {
  HeroRagdoll* hero = PlaceHero({8, -2.5f, 0});
  ASSERT_NE(hero, nullptr);
  // The scale mirrors the drawing and side selects the aiming rule; both are needed for a
  // right-hand fighter.
  hero->transform()->parent()->SetLocalScale({-1, 1, 1});
  hero->side = SideEnum::RIGHT;
  std::vector<float> sent;
  hero->onShot = [&](float, float angle) { sent.push_back(angle); };

  // A pull down and to the right gives the aim 285 and a shot up and to the left.
  const float kAim = 285, kFlight = 105;
  // The shot leaves opposite to the pull: 285 - 180 = 105.
  float r = glm::radians(kAim);
  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  ASSERT_TRUE(hero->TouchMove(7.0f * glm::vec2(std::cos(r), std::sin(r))));
  game().Step();
  EXPECT_NEAR(hero->aimAngle, kAim, 1e-3f);
  EXPECT_NEAR(DrawnDegrees(hero->armTFM.Get()), kFlight, 0.5f) << "the arm";
  AimingLine* preview = nullptr;
  // Lines already due for destruction are skipped, so that an old preview is not measured.
  for (GameObject* go : World::Current()->objects())
    if (auto* a = go->GetComponent<AimingLine>(); a && !go->IsDestroyPending()) preview = a;
  ASSERT_NE(preview, nullptr);
  ASSERT_GE(preview->line->positionCount(), 2);
  // The first segment stands for the launch direction; it is allowed 3 degrees, against 0.5 for
  // the arm and the arrow.
  glm::vec2 lead = glm::vec2(preview->line->GetPosition(1) - preview->line->GetPosition(0));
  EXPECT_NEAR(Ragdoll::NormalizeAngle(glm::degrees(std::atan2(lead.y, lead.x))), kFlight, 3.0f)
      << "the aiming line";
  size_t before = Arrows().size();
  // Releasing at the fighter's own endPosition leaves the aim as it was checked above.
  ASSERT_TRUE(hero->TouchEnd(hero->endPosition));
  game().Step(3);
  ASSERT_EQ(Arrows().size(), before + 1);
  float heroFlight = FlightDegrees(Arrows().back());
  EXPECT_NEAR(heroFlight, kFlight, 0.5f) << "the arrow";
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NEAR(sent[0], kAim, 1e-3f) << "the wire keeps the aim's meaning";

  // The same aim replayed by the opponent's fighter on the other client.
  NetPlayer* np = PlaceNetPlayer({4, -2.5f, 0}, SideEnum::RIGHT);
  ASSERT_NE(np, nullptr);
  np->NetAiming(1.0f, sent[0]);
  game().Step();
  EXPECT_NEAR(DrawnDegrees(np->armTFM.Get()), kFlight, 0.5f);
  before = Arrows().size();
  np->NetShot(1.0f, sent[0]);
  game().Step(3);
  ASSERT_EQ(Arrows().size(), before + 1);
  // Compared with the flight measured on the hero, not with the nominal 105, so the two screens
  // must agree with each other.
  EXPECT_NEAR(FlightDegrees(Arrows().back()), heroFlight, 0.5f);
}

TEST_F(RemoteOpponent, AutoPlayDrawsAwayFromThePlayerAndLooses) {
  ASSERT_NE(PlaceHero({-6, -2.5f, 0}), nullptr);
  NetPlayer* np = PlaceNetPlayer({4, -2.5f, 0}, SideEnum::RIGHT);
  ASSERT_NE(np, nullptr);
  np->autoPlay = true;
  np->AimStart();
  EXPECT_FALSE(np->isSleeping);
  // The hero stands to the left, so drawing away from it means a pull with positive x, and the
  // arrow must then leave with negative x.
  glm::vec2 pull = np->touchPoint - np->startPosition;
  EXPECT_GE(glm::length(pull), 6.0f - 1e-4f);
  EXPECT_GT(pull.x, 0.0f);
  EXPECT_LE(pull.y, 1e-4f) << "turned clockwise on the right";
  // 6 to 10 units at 6 a second.
  ASSERT_TRUE(game().StepUntil([] { return !Arrows().empty(); }, 2.0f));
  EXPECT_TRUE(np->isSleeping);
  game().Step(3);
  EXPECT_LT(Arrows().front()->body2d->velocity().x, 0.0f);
}

}  // namespace
}  // namespace qv::game::combat_test
