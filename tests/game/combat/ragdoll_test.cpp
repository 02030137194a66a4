// Hits on a fighter: damage by part, death and collapse, delayed damage,
// slowing and freezing, and arrows that stick, pass birds and never tunnel.

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/fixed_joint2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/combat/boom_effect.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

// Most tests here strike directly: HeldArrow makes an arrow that never flew and HurtByArrow
// applies it to a part, so damage and effects can be checked without aiming. The tests about
// sticking, scenery, tunnelling and birds launch real arrows and let the physics find the contact.
class RagdollHits : public CombatArena {
 protected:
  // Null when the path does not exist or the part has no collider.
  static Collider2D* Part(Ragdoll* r, const char* path) {
    Transform* t = r->transform()->Find(path);
    return t ? t->GetComponent<Collider2D>() : nullptr;
  }
  /// An arrow of row `id` that has not flown, as the one striking.
  Arrow* HeldArrow(Ragdoll* shooter, int id) {
    GameObject* go = Instantiate(*shooter->arrowTemplate());
    auto* a = go->GetComponent<Arrow>();
    a->Data = ArrowRowOf(id);
    return a;
  }
  // The bodies that must change from kinematic to dynamic together when the fighter collapses.
  // Lookups are not checked, so each path has to exist in the fighter's prefab.
  static std::vector<Rigidbody2D*> PartBodies(Ragdoll* r) {
    std::vector<Rigidbody2D*> out;
    for (const char* p : {"body", "body/head", "body/arms/armLT", "body/arms/armLT/armLB",
                          "body/arms/armRT", "body/legF", "body/legF/shinF", "body/legB/shinB"})
      out.push_back(r->transform()->Find(p)->GetComponent<Rigidbody2D>());
    return out;
  }
};

// Health goes 10, 9, 7, 4: row 1 takes 1 from the body, the same row takes 1 x 2 from the head
// through headCrit, and row 2 takes its plain 3 from the shin.
TEST_F(RagdollHits, BodyAndHeadDamage) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  ASSERT_EQ(enemy->currentHealth, 10);
  ASSERT_EQ(enemy->headCrit, 2);
  enemy->HurtByArrow(HeldArrow(enemy, 1), Part(enemy, "body"), 1000);
  EXPECT_EQ(enemy->currentHealth, 9);
  enemy->HurtByArrow(HeldArrow(enemy, 1), Part(enemy, "body/head"), 1000);
  EXPECT_EQ(enemy->currentHealth, 7);
  enemy->HurtByArrow(HeldArrow(enemy, 2), Part(enemy, "body/legF/shinF"), 1000);
  EXPECT_EQ(enemy->currentHealth, 4);
  EXPECT_FALSE(enemy->IsDead);
  EXPECT_EQ(Played("damage1"), 3);
  EXPECT_TRUE(enemy->amtr->GetTrigger("hurt"));
  // Health 4 of 10: the red mask starts at 0.4 and covers the rest of the bar.
  EXPECT_NEAR(enemy->healthRedTFM->localPosition().x, 0.4f, 1e-5f);
  // The full mask is 20 wide, as the death test shows, so 6 of 10 health lost gives 20 x 0.6 = 12.
  EXPECT_NEAR(enemy->healthRedTFM->localScale().x, 12.0f, 1e-4f);
  // The blood is counted after a step, once the bursts are in the world.
  game().Step();
  EXPECT_EQ(CountNamed("Blood01"), 2);  // small bursts for the body hits
  EXPECT_EQ(CountNamed("Blood03"), 1);  // large for the head
}

TEST_F(RagdollHits, DeathAtOneHealthCollapsesAndThrowsTheBow) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  // With 1 health left, a hit of 3 would give -2; health stops at 0 and the mask at its full
  // width.
  enemy->SetHealth(1);
  // While the fighter lives its parts are kinematic, so that the animator and not gravity places
  // them. This is checked first, to show that the change below comes from the death.
  for (Rigidbody2D* b : PartBodies(enemy)) ASSERT_EQ(b->bodyType(), RigidbodyType2D::Kinematic);
  enemy->HurtByArrow(HeldArrow(enemy, 2), Part(enemy, "body"), 1000);  // Damage 3

  EXPECT_TRUE(enemy->IsDead);
  EXPECT_EQ(enemy->currentHealth, 0);
  EXPECT_FLOAT_EQ(enemy->healthRedTFM->localScale().x, 20.0f);
  EXPECT_FLOAT_EQ(enemy->healthRedTFM->localPosition().x, 0.0f);
  ASSERT_EQ(battle_->enemyDeaths.size(), 1u);
  EXPECT_EQ(battle_->enemyDeaths[0].Get(), enemy);
  EXPECT_EQ(Played("damage2"), 1);
  EXPECT_EQ(Played("damage1"), 0);
  for (Rigidbody2D* b : PartBodies(enemy)) EXPECT_EQ(b->bodyType(), RigidbodyType2D::Dynamic);
  // The animator has to stop, or it would go on posing the parts that physics now moves.
  EXPECT_FALSE(enemy->amtr->enabled());
  auto* bowBody = enemy->bowTFM->GetComponent<Rigidbody2D>();
  ASSERT_NE(bowBody, nullptr);
  EXPECT_EQ(bowBody->bodyType(), RigidbodyType2D::Dynamic);
  ASSERT_NE(enemy->arrowTFM->GetComponent<Rigidbody2D>(), nullptr);
  EXPECT_EQ(CountNamed("Blood02"), 1);  // the middle burst: a killing body hit

  // The thrown bow flies off and the figure comes down to lie on what is below it
  // (its platform, or the ground when the blow pushed it over the edge).
  Transform* head = enemy->transform()->Find("body/head");
  // Both positions are taken before any step, so they still describe the standing figure.
  glm::vec3 bowAt = enemy->bowTFM->position();
  glm::vec3 headAt = head->position();
  game().StepSeconds(3.0f);
  EXPECT_GT(glm::distance(enemy->bowTFM->position(), bowAt), 0.5f);
  float headY = head->position().y;
  EXPECT_LT(headY, headAt.y - 0.8f) << "the head came down";
  // Half a second more must move the head by less than 0.05, which tells a figure at rest from one
  // still falling.
  game().StepSeconds(0.5f);
  EXPECT_NEAR(head->position().y, headY, 0.05f) << "and rests";
  float groundTop = game().Find("Ground")->transform()->position().y;
  EXPECT_GT(headY, groundTop) << "on something, not through the ground";

  // A dead fighter ignores every later hit.
  int blood = CountNamed("Blood01") + CountNamed("Blood02") + CountNamed("Blood03");
  enemy->HurtByArrow(HeldArrow(enemy, 2), Part(enemy, "body/head"), 1000);
  game().Step();
  EXPECT_EQ(enemy->currentHealth, 0);
  EXPECT_EQ(battle_->enemyDeaths.size(), 1u);
  EXPECT_EQ(CountNamed("Blood01") + CountNamed("Blood02") + CountNamed("Blood03"), blood);
  // The single sound is the one from the death; the ignored hit adds neither kind.
  EXPECT_EQ(Played("damage2") + Played("damage1"), 1);
}

TEST_F(RagdollHits, SlowsStack) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  // Slow times add up: 3 s less the 2 s that pass leaves 1, the second hit makes it 4, after 3.8 s
  // about 0.2 is left, and 0.4 s later it is over. A restart instead of a sum would already have
  // ended before the 3.8 s were up.
  enemy->HurtByArrow(HeldArrow(enemy, 4), Part(enemy, "body"), 1000);  // slows 3 s
  EXPECT_TRUE(enemy->isSlowing);
  EXPECT_EQ(enemy->headRender->color, enemy->slowingColor);
  game().StepSeconds(2.0f);
  EXPECT_NEAR(enemy->effectTime, 1.0f, 0.05f);
  enemy->HurtByArrow(HeldArrow(enemy, 4), Part(enemy, "body"), 1000);
  EXPECT_NEAR(enemy->effectTime, 4.0f, 0.05f);
  game().StepSeconds(3.8f);
  EXPECT_TRUE(enemy->isSlowing);
  game().StepSeconds(0.4f);
  EXPECT_FALSE(enemy->isSlowing);
  EXPECT_EQ(enemy->effectTime, 0.0f);
  // The tint goes with the slow, back to the head's own colour.
  EXPECT_EQ(enemy->headRender->color, enemy->headColor);
}

TEST_F(RagdollHits, DelayedDamageLandsTwoSecondsLaterEvenWhilePaused) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  Arrow* arrow = HeldArrow(enemy, 3);  // Damage 1, then 4 more
  enemy->HurtByArrow(arrow, Part(enemy, "body"), 1000);
  EXPECT_EQ(enemy->currentHealth, 9);
  // The delay runs on unscaled time. At scale 0 nothing changes after 1.9 s, and after 2.1 s the
  // second part lands: 9 - 4 = 5.
  Time::SetTimeScale(0);
  game().StepSeconds(1.9f);
  EXPECT_EQ(enemy->currentHealth, 9);
  game().StepSeconds(0.2f);
  EXPECT_EQ(enemy->currentHealth, 5);
  EXPECT_FALSE(enemy->isSlowing);
  // The burst may arrive some steps after the damage, so it is waited for; it is attached to the
  // arrow at its origin.
  ASSERT_TRUE(WaitFor(
      [&] { return arrow->gameObject()->GetComponentInChildren<BoomEffect>() != nullptr; }));
  EXPECT_EQ(arrow->gameObject()->GetComponentInChildren<BoomEffect>()->transform()->localPosition(),
            glm::vec3(0));
  // The scale is global, so it is put back before the test ends.
  Time::SetTimeScale(1);
}

TEST_F(RagdollHits, DelayedDamageKillsWithoutAPushAndBurstsOnAnArrowGone) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  // The hit takes 1 and leaves 2, so the fighter survives it; the delayed 4 then kills, with
  // health held at 0.
  enemy->SetHealth(3);
  Arrow* arrow = HeldArrow(enemy, 3);
  enemy->HurtByArrow(arrow, Part(enemy, "body"), 1000);
  // The delayed damage must not depend on the arrow still existing. The fighter dies all the same,
  // but without an arrow to carry it no burst appears.
  Destroy(arrow->gameObject());  // fallen away before it bursts
  game().StepSeconds(2.1f);
  EXPECT_TRUE(enemy->IsDead);
  EXPECT_EQ(enemy->currentHealth, 0);
  EXPECT_EQ(battle_->enemyDeaths.size(), 1u);
  EXPECT_FALSE(enemy->amtr->enabled());
  // A direct kill gives the bow a body and throws it; a delayed kill has no blow to throw it with.
  EXPECT_EQ(enemy->bowTFM->GetComponent<Rigidbody2D>(), nullptr) << "no death throw";
  EXPECT_EQ(CountNamed("BoomEffect"), 0);
}

TEST_F(RagdollHits, AnArrowWithDelayedDamageAndSlowingNeverSlows) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  // Row 6 carries both effects and the delay takes precedence: 10 - 1 - 4 = 5, and no slow time is
  // added, neither at the hit nor when the delay ends.
  enemy->HurtByArrow(HeldArrow(enemy, 6), Part(enemy, "body"), 1000);
  EXPECT_FALSE(enemy->isSlowing);
  game().StepSeconds(2.1f);
  EXPECT_EQ(enemy->currentHealth, 5);
  EXPECT_FALSE(enemy->isSlowing);
  EXPECT_EQ(enemy->effectTime, 0.0f);

  // Killing on the hit itself skips the delay and applies the slow.
  enemy->SetHealth(1);
  enemy->HurtByArrow(HeldArrow(enemy, 6), Part(enemy, "body"), 1000);
  EXPECT_TRUE(enemy->IsDead);
  EXPECT_TRUE(enemy->isSlowing);
}

TEST_F(RagdollHits, FreezingStopsTheAnimatorAndHidesTheHerosCircles) {
  HeroRagdoll* hero = PlaceHero();
  ASSERT_NE(hero, nullptr);
  // The touch is begun first so that the circles are showing; otherwise finding them hidden after
  // the freeze would prove nothing.
  ASSERT_TRUE(hero->TouchBegin({0, 0}));
  ASSERT_TRUE(hero->touchCircleEnd->activeSelf());
  hero->HurtByArrow(HeldArrow(hero, 5), Part(hero, "body"), 1000);  // freezes 2 s
  EXPECT_TRUE(hero->isFrozen);
  EXPECT_FALSE(hero->amtr->enabled());
  // A frozen fighter gets no hurt trigger, which would otherwise wait in the stopped animator.
  EXPECT_FALSE(hero->amtr->GetTrigger("hurt"));
  EXPECT_FALSE(hero->touchCircleBegin->activeSelf());
  EXPECT_FALSE(hero->touchCircleEnd->activeSelf());
  EXPECT_EQ(hero->headRender->color, hero->frozenColor);
  // A new touch is refused for as long as the freeze lasts.
  EXPECT_FALSE(hero->TouchBegin({0, 0}));
  game().StepSeconds(2.1f);
  EXPECT_FALSE(hero->isFrozen);
  EXPECT_EQ(hero->headRender->color, hero->headColor);
  game().Step();
  EXPECT_TRUE(hero->amtr->enabled()) << "the pointer step wakes it again";
}

TEST_F(RagdollHits, AStuckArrowFollowsTheCollapsingBody) {
  EnemyRagdoll* enemy = PlaceEnemy(4, {4, -2.5f, 0});  // Frail: one hit kills
  ASSERT_NE(enemy, nullptr);
  Transform* torso = enemy->transform()->Find("body");
  glm::vec2 aim = glm::vec2(torso->position()) + glm::vec2(0, 0.35f);
  // Launched level from 3 units to the left, so the hit comes from a real flight and a real
  // contact.
  Arrow* arrow = LaunchArrow(enemy, "HeroArrow", aim - glm::vec2(3, 0), 0, 1000, ArrowRowOf(1));
  ASSERT_TRUE(game().StepUntil([&] { return arrow->isHingeJoint; }, 1));
  Transform* part = arrow->transform()->parent();  // the torso, or an arm hanging before it
  ASSERT_NE(part, nullptr);
  // Looking up to the Ragdoll accepts whichever part was struck first.
  EXPECT_EQ(part->gameObject()->GetComponentInParent<Ragdoll>(), enemy);
  EXPECT_TRUE(enemy->IsDead);
  // Once stuck, the arrow leaves the layer it flew in, so it no longer pushes the body that
  // carries it.
  EXPECT_EQ(arrow->gameObject()->layer(), Layers::NameToLayer("IgnoreAllCollisions"));
  EXPECT_EQ(battle_->floorHits, 0);
  ASSERT_NE(arrow->GetComponent<FixedJoint2D>(), nullptr);

  // The position is kept in the part's own space, where it stays constant while the part falls and
  // turns if the arrow is truly held.
  glm::vec3 local = part->InverseTransformPoint(arrow->transform()->position());
  glm::vec3 partAt = part->position();
  game().StepSeconds(1.5f);
  // Without this the next check would also pass for a body that never moved.
  EXPECT_GT(glm::distance(part->position(), partAt), 0.3f) << "the body fell";
  glm::vec3 nowLocal = part->InverseTransformPoint(arrow->transform()->position());
  EXPECT_LT(glm::distance(nowLocal, local), 0.05f) << "and the arrow went with it";
}

TEST_F(RagdollHits, ScenerySticksAndCountsAFloorHit) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  Arrow* arrow = LaunchArrow(enemy, "HeroArrow", {0, -3.2f}, -60, 1000);
  ASSERT_TRUE(game().StepUntil([&] { return arrow->isHingeJoint; }, 1));
  EXPECT_EQ(battle_->floorHits, 1);
  EXPECT_EQ(Played("arrowHit"), 1);
  // Scenery does not become the arrow's parent, unlike a struck fighter's part.
  EXPECT_EQ(arrow->transform()->parent(), nullptr);
  glm::vec3 at = arrow->transform()->position();
  game().StepSeconds(1.0f);
  EXPECT_LT(glm::distance(arrow->transform()->position(), at), 0.01f) << "held by the ground";
  // With the second already waited this makes 5.1 s, just past the 5 s that such an arrow lasts.
  game().StepSeconds(4.1f);
  EXPECT_TRUE(Arrows().empty()) << "gone 5 s after striking scenery";
}

TEST_F(RagdollHits, AFullSpeedArrowNeverPassesThroughAHead) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  Transform* head = enemy->transform()->Find("body/head");
  auto* circle = head->GetComponent<Collider2D>();
  auto [lo, hi] = circle->bounds();
  // Half the height of the bounds gives the circle's radius, which scales the offsets below so
  // that each shot still crosses the head.
  float radius = (hi.y - lo.y) / 2;
  // 100 units a second moves an arrow 2 units a step, more than the head is wide: only
  // the per-step segment test can catch it.
  ASSERT_LT(2 * radius, 2.0f);
  int shot = 0;
  // Starts 0.45 apart shift where the 2-unit strides fall, so the head is met at different points
  // of a stride; the offsets repeat this through the middle and near both edges.
  for (float start : {6.0f, 6.45f, 6.9f, 7.35f})
    for (float dy : {-0.6f, 0.0f, 0.6f}) {
      // Read anew for each shot, so that the aim follows the head wherever it is now.
      glm::vec2 centre = glm::vec2(head->position());
      float offset = dy * radius;
      // The arrow drops about 0.02 units over its flight: aim at the same height.
      Arrow* arrow = LaunchArrow(enemy, "HeroArrow", centre + glm::vec2(-start, offset), 0, 5000);
      ASSERT_TRUE(game().StepUntil([&] { return arrow->isHingeJoint; }, 0.5f))
          << "start " << start << " offset " << offset;
      EXPECT_EQ(arrow->transform()->parent(), head) << "start " << start << " offset " << offset;
      // The tip is 1 unit ahead of the arrow's origin. It must lie within the radius plus 0.1 of
      // the centre, so an arrow stopped only beyond the head would fail.
      glm::vec2 tip = glm::vec2(arrow->transform()->TransformPoint({1, 0, 0}));
      EXPECT_LT(glm::distance(tip, centre), radius + 0.1f) << "stuck at the head's edge";
      ++shot;
      // Each head hit costs 1 x 2, so four shots take 10 down to 2, and a fifth and sixth without
      // this would kill the fighter and drop the head out of line.
      if (shot % 4 == 0) enemy->SetHealth(10);  // keep it standing
    }
  EXPECT_EQ(battle_->floorHits, 0);
}

TEST_F(RagdollHits, AnArrowPassingABirdKeepsItsSpeedAndStrikesOn) {
  EnemyRagdoll* enemy = PlaceEnemy(2, {4, -2.5f, 0});
  ASSERT_NE(enemy, nullptr);
  Transform* head = enemy->transform()->Find("body/head");
  glm::vec2 centre = glm::vec2(head->position());
  auto bird = Resources::Load<Prefab>("Prefab/Bird1");
  ASSERT_TRUE(bird);
  Handle<GameObject> b =
      Instantiate(*bird, glm::vec3(centre + glm::vec2(-4, 0), 0), glm::quat(1, 0, 0, 0));
  game().Step();
  // The arrow starts 9 units from the head and the bird hangs 4 units before it, so it flies 5
  // units to the bird and 4 more to the target.
  Arrow* arrow = LaunchArrow(enemy, "HeroArrow", centre - glm::vec2(9, 0), 0, 5000);
  struct Seen {
    int birds;
    float vx;
  };
  std::vector<Seen> flight;
  ASSERT_TRUE(game().StepUntil(
      [&] {
        if (arrow->isHingeJoint) return true;
        // Samples are taken until the arrow sticks, each pairing the bird count with the speed, so
        // that the flight can be split at the bird afterwards.
        flight.push_back({battle_->birdHits, arrow->body2d->velocity().x});
        return false;
      },
      1));
  ASSERT_FALSE(flight.empty());
  float launched = flight.back().vx;
  int pastTheBird = 0;
  for (const Seen& s : flight) {
    // Keeps the last speed before the bird and skips zeros, which come from samples taken before
    // the launch has acted on the body.
    if (s.birds == 0 && s.vx != 0) launched = s.vx;
    if (s.birds == 1) {
      ++pastTheBird;
      EXPECT_NEAR(s.vx, launched, 0.01f) << "the bird took nothing from it";
    }
  }
  EXPECT_NEAR(launched, 100.0f, 0.01f);
  // At least one sample must lie between bird and head, or the speed comparison in the loop would
  // never have run.
  EXPECT_GE(pastTheBird, 1);
  EXPECT_EQ(battle_->birdHits, 1);
  EXPECT_EQ(arrow->transform()->parent(), head);
  // The head hit costs its usual 1 x 2, so the bird did not weaken the arrow.
  EXPECT_EQ(enemy->currentHealth, 10 - 2);
  EXPECT_TRUE(WaitFor([&] { return !b; })) << "the bird is gone when its feathers come";
  EXPECT_EQ(CountNamed("Feather"), 1);
}

TEST_F(RagdollHits, AppleModeCountsAppleAndHeadHitsAndNeverDamages) {
  // The mode is set before the target is placed, so it is in force from the start.
  BattleManager::Instance()->mode = BattleMode::APPLE;
  EnemyRagdoll* target = PlaceEnemy(5, {4, -2.5f, 0});
  ASSERT_NE(target, nullptr);
  int health = target->currentHealth;
  Transform* apple = target->transform()->Find("body/head/apple");
  ASSERT_NE(apple, nullptr);
  Arrow* first = HeldArrow(target, 1);
  // Parenting the arrow to the apple imitates one that has just stuck, so that the test can see
  // the hit let it go again.
  first->transform()->SetParent(apple, true);
  target->HurtByArrow(first, apple->GetComponent<Collider2D>(), 1000);
  EXPECT_EQ(battle_->appleHits.size(), 1u);
  EXPECT_EQ(target->currentHealth, health);
  EXPECT_FALSE(apple->GetComponent<SpriteRenderer>()->enabled());
  EXPECT_EQ(apple->childCount(), 0) << "the chunks burst away";
  EXPECT_EQ(first->transform()->parent(), nullptr) << "the arrow flies on";
  EXPECT_EQ(CountNamed("chunk1"), 1);

  // A head hit is reported through the same list as the apple and costs no health. The body still
  // turns dynamic and falls, although IsDead stays false.
  target->HurtByArrow(HeldArrow(target, 1), Part(target, "body/head"), 1000);
  EXPECT_EQ(battle_->appleHits.size(), 2u);
  EXPECT_EQ(target->currentHealth, health);
  EXPECT_FALSE(target->IsDead);
  EXPECT_EQ(target->transform()->Find("body")->GetComponent<Rigidbody2D>()->bodyType(),
            RigidbodyType2D::Dynamic);

  // The exemption covers the apple and the head: a leg hit takes its normal 1 and is not reported
  // as an apple hit.
  target->HurtByArrow(HeldArrow(target, 1), Part(target, "body/legB"), 1000);
  EXPECT_EQ(target->currentHealth, health - 1);
  EXPECT_EQ(battle_->appleHits.size(), 2u);
}

}  // namespace
}  // namespace qv::game::combat_test
