// What a hit shows and plays beyond its damage: the number over the wound, the head hit's
// call-out and crack, the camera's knock on a kill (never the time scale), and the ice
// burst with the freeze sound.

#include "engine/core/prefs.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "game/combat/hit_feedback.h"
#include "game/data/comfort.h"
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

// Slowed, frozen and burning read by a badge's shape over the head, not by the tint alone.
TEST_F(HitFeedbackTest, EachEffectShowsItsBadgeUntilItEnds) {
  const struct {
    int arrowId;
    const char* badge;
    float lasts;
  } cases[] = {{4, "Texture2D/EffectSlow", 3.0f},
               {5, "Texture2D/EffectFrozen", 3.0f},
               {3, "Texture2D/EffectBurn", Ragdoll::kDelayDamageSeconds}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.badge);
    EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
    ASSERT_NE(enemy, nullptr);
    Hit(enemy, c.arrowId, "body");
    game().Step();
    GameObject* badge = game().Find("EffectBadge");
    ASSERT_NE(badge, nullptr);
    auto* sr = badge->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(sr && sr->sprite);
    EXPECT_EQ(sr->sprite->path, c.badge);
    EXPECT_GT(badge->transform()->position().y, enemy->transform()->Find("body/head")->position().y);
    StepFor(c.lasts + 1.5f);
    EXPECT_EQ(CountNamed("EffectBadge"), 0) << "gone with the effect";
    Destroy(enemy->transform()->parent() ? enemy->transform()->parent()->gameObject()
                                         : enemy->gameObject());
    game().Step();
  }
}

// The comfort settings as a fighter shows them: the safe palette's health bar and slowed
// head, and less motion — no camera knock on a kill, no ice flash on a freeze.
TEST_F(HitFeedbackTest, ComfortSettingsChangeTheBarsTintsAndMotion) {
  Prefs::SetInt(Comfort::kSafePalette, 1);
  Prefs::SetInt(Comfort::kReduceMotion, 1);
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  ASSERT_TRUE(enemy->healthGreenTFM && enemy->healthRedTFM);
  EXPECT_EQ(enemy->healthGreenTFM->GetComponent<SpriteRenderer>()->sprite->path,
            "Texture2D/HealthBarGreenSafe");
  EXPECT_EQ(enemy->healthRedTFM->GetComponent<SpriteRenderer>()->sprite->path,
            "Texture2D/HealthBarMaskSafe");
  Hit(enemy, 4, "body");
  EXPECT_EQ(enemy->headRender->color, Ragdoll::kSafeSlowingColor);
  EnemyRagdoll* other = PlaceEnemy(2, {8, -2.5f, 0});
  ASSERT_NE(other, nullptr);
  Hit(other, 5, "body");
  game().Step();
  EXPECT_EQ(Played("freeze"), 1) << "the sound stays";
  EXPECT_EQ(CountNamed("FreezeBurst"), 0);
  enemy->SetHealth(1);
  Hit(enemy, 2, "body");
  ASSERT_TRUE(enemy->IsDead);
  game().Step();
  auto* punch = Camera::main()->gameObject()->GetComponent<CameraPunch>();
  EXPECT_TRUE(!punch || !punch->Running());
  Prefs::DeleteKey(Comfort::kSafePalette);
  Prefs::DeleteKey(Comfort::kReduceMotion);
}

}  // namespace
}  // namespace qv::game::combat_test
