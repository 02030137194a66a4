// The enemy's own timer: its first draw after its pause, the draw's travel,
// and a freeze in the middle of a draw.

#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

using EnemyDraw = CombatArena;

TEST_F(EnemyDraw, LoosesAfterItsPausePlusTheDraw) {
  ASSERT_NE(PlaceHero(), nullptr);
  EnemyRagdoll* enemy = PlaceEnemy(1, {4, -2.5f, 0});  // pause 3 s, aim speed 4
  ASSERT_NE(enemy, nullptr);
  ASSERT_EQ(battle_->enemyAppearedAt.size(), 1u);
  double appeared = battle_->enemyAppearedAt[0];
  EXPECT_TRUE(enemy->isSleeping);

  ASSERT_TRUE(game().StepUntil([&] { return !enemy->isSleeping; }, 4));
  EXPECT_NEAR(Time::unscaledTime() - appeared, 3.0, 0.05);
  // It pulls back away from the hero (to its right), raised by 0 to 40 degrees downward.
  glm::vec2 pull = enemy->touchPoint - enemy->startPosition;
  float length = glm::length(pull);
  EXPECT_GE(length, 3.0f);
  EXPECT_LE(length, 10.0f);
  EXPECT_GT(pull.x, 0.0f);
  EXPECT_LE(pull.y, 0.0f);
  EXPECT_TRUE(Arrows().empty());

  float draw = length / 4.0f;
  game().StepSeconds(draw - 0.05f);
  EXPECT_TRUE(Arrows().empty());
  game().StepSeconds(0.1f);
  ASSERT_EQ(Arrows().size(), 1u);
  Arrow* arrow = Arrows().front();
  EXPECT_EQ(arrow->gameObject()->layer(), Layers::NameToLayer("EnemyArrow"));
  EXPECT_LT(arrow->body2d->velocity().x, 0.0f) << "toward the hero";
  EXPECT_TRUE(enemy->isSleeping);
  EXPECT_EQ(Played("shoot"), 1);
}

TEST_F(EnemyDraw, AFrozenEnemyResumesTheSameDraw) {
  ASSERT_NE(PlaceHero(), nullptr);
  EnemyRagdoll* enemy = PlaceEnemy(1, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  ASSERT_TRUE(game().StepUntil([&] { return !enemy->isSleeping; }, 4));
  game().StepSeconds(0.2f);
  ASSERT_TRUE(Arrows().empty());
  glm::vec2 target = enemy->touchPoint;

  GameObject* frost = Instantiate(*enemy->arrowTemplate());
  auto* arrow = frost->GetComponent<Arrow>();
  arrow->Data = ArrowRowOf(5);  // freezes 2 s
  enemy->HurtByArrow(arrow, enemy->transform()->Find("body")->GetComponent<Collider2D>(), 1000);
  ASSERT_TRUE(enemy->isFrozen);
  glm::vec2 held = enemy->endPosition;
  game().StepSeconds(1.9f);
  EXPECT_EQ(enemy->endPosition, held);
  EXPECT_TRUE(Arrows().size() == 1u) << "only the frost arrow";
  game().StepSeconds(0.2f);
  EXPECT_FALSE(enemy->isFrozen);
  game().Step(2);
  EXPECT_NE(enemy->endPosition, held);
  EXPECT_EQ(enemy->touchPoint, target);
  ASSERT_TRUE(game().StepUntil([&] { return Arrows().size() == 2u; }, 3)) << "and looses";
  EXPECT_TRUE(enemy->amtr->enabled()) << "the loose wakes its animator";
}

// The pull points away from the hero, turned down: a short pull (under 4 units) by
// exactly 40 degrees, a longer one by 0 to 20.
TEST_F(EnemyDraw, AShortPullTurnsDownFortyDegreesALongerOneUpToTwenty) {
  HeroRagdoll* hero = PlaceHero();
  EnemyRagdoll* enemy = PlaceEnemy(1, {4, -2.5f, 0});
  ASSERT_TRUE(hero && enemy);
  glm::vec2 away = glm::vec2(enemy->transform()->position()) - glm::vec2(hero->RagdollTFM->position());
  const float awayDeg = glm::degrees(std::atan2(away.y, away.x));
  int shortPulls = 0, longPulls = 0;
  for (int i = 0; i < 300; ++i) {
    enemy->AimStart();
    glm::vec2 pull = enemy->touchPoint - enemy->startPosition;
    float turn = glm::degrees(std::atan2(pull.y, pull.x)) - awayDeg;
    if (glm::length(pull) < 4.0f) {
      ++shortPulls;
      EXPECT_NEAR(turn, -40.0f, 1e-3f);
    } else {
      ++longPulls;
      EXPECT_GE(turn, -20.0f - 1e-3f);
      EXPECT_LE(turn, 1e-3f);
    }
  }
  EXPECT_GT(shortPulls, 10);
  EXPECT_GT(longPulls, 10);
}

// A slowed enemy draws at half its aim speed.
TEST_F(EnemyDraw, ASlowedEnemyDrawsAtHalfSpeed) {
  ASSERT_NE(PlaceHero(), nullptr);
  EnemyRagdoll* enemy = PlaceEnemy(1, {4, -2.5f, 0});  // aim speed 4
  ASSERT_NE(enemy, nullptr);
  ASSERT_TRUE(game().StepUntil([&] { return !enemy->isSleeping; }, 4));
  enemy->isSlowing = true;
  enemy->effectTime = 100;
  glm::vec2 from = enemy->endPosition;
  game().Step(60);  // 1 s
  EXPECT_NEAR(glm::distance(from, enemy->endPosition), 2.0f, 1e-3f);
  EXPECT_TRUE(Arrows().empty()) << "still drawing: every pull is longer than 2 units";
}

TEST_F(EnemyDraw, WithoutAHeroItWaits) {
  EnemyRagdoll* enemy = PlaceEnemy(1, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  game().StepSeconds(4.0f);
  EXPECT_TRUE(enemy->isSleeping);
  ASSERT_NE(PlaceHero(), nullptr);
  EXPECT_TRUE(game().StepUntil([&] { return !enemy->isSleeping; }, 1.5f));
}

}  // namespace
}  // namespace qv::game::combat_test
