// What a hit shows and plays beyond its damage: the number over the wound, the head hit's
// call-out and crack, the camera's knock on a kill (never the time scale), and the ice
// burst with the freeze sound.

#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "game/combat/hit_feedback.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

class HitFeedbackTest : public CombatArena {
 protected:
  static Collider2D* Part(Ragdoll* r, const char* path) {
    Transform* t = r->transform()->Find(path);
    return t ? t->GetComponent<Collider2D>() : nullptr;
  }
  void Hit(Ragdoll* r, int arrowId, const char* part) {
    GameObject* go = Instantiate(*r->arrowTemplate());
    auto* a = go->GetComponent<Arrow>();
    a->Data = ArrowRowOf(arrowId);
    r->HurtByArrow(a, Part(r, part), 1000);
  }
  void StepFor(float seconds) {
    for (int i = 0; i < int(seconds * 60.0f) + 1; ++i) game().Step();
  }
};

TEST_F(HitFeedbackTest, ABodyHitShowsItsDamageAndAHeadHitCallsItOut) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  Hit(enemy, 1, "body");  // 1 damage
  game().Step();
  EXPECT_EQ(CountNamed("DamageNumber"), 1);
  EXPECT_EQ(CountNamed("Digit1"), 1);
  EXPECT_EQ(CountNamed("HeadshotCallout"), 0);
  EXPECT_EQ(Played("headshot"), 0);

  Hit(enemy, 2, "body/head");  // 3 damage, doubled in the head
  game().Step();
  EXPECT_EQ(enemy->currentHealth, 3);
  EXPECT_EQ(CountNamed("Digit6"), 1);
  EXPECT_EQ(CountNamed("HeadshotCallout"), 1);
  EXPECT_EQ(Played("headshot"), 1);
  EXPECT_FALSE(Camera::main()->gameObject()->GetComponent<CameraPunch>());  // no kill, no knock

  // They rise, fade and go.
  StepFor(HitFeedback::kLife + 0.4f);
  EXPECT_EQ(CountNamed("DamageNumber"), 0);
  EXPECT_EQ(CountNamed("HeadshotCallout"), 0);
}

TEST_F(HitFeedbackTest, AKillKnocksTheCameraAndItSettlesWithoutTouchingTheTimeScale) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  Transform* cam = Camera::main()->transform();
  const glm::vec3 rest = cam->position();
  enemy->SetHealth(1);
  Hit(enemy, 2, "body");
  ASSERT_TRUE(enemy->IsDead);
  auto* punch = Camera::main()->gameObject()->GetComponent<CameraPunch>();
  ASSERT_NE(punch, nullptr);
  game().Step();
  EXPECT_TRUE(punch->Running());
  EXPECT_GT(glm::distance(cam->position(), rest), 0.01f);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  StepFor(HitFeedback::kPunchTime + 0.1f);
  EXPECT_FALSE(punch->Running());
  EXPECT_NEAR(glm::distance(cam->position(), rest), 0.0f, 1e-5f);
}

TEST_F(HitFeedbackTest, FreezingPlaysTheFreezeSoundAndBurstsIce) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  Hit(enemy, 5, "body");  // freezes
  ASSERT_TRUE(enemy->isFrozen);
  game().Step();
  EXPECT_EQ(Played("freeze"), 1);
  EXPECT_EQ(CountNamed("FreezeBurst"), 1);
}

}  // namespace
}  // namespace qv::game::combat_test
