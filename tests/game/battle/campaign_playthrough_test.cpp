// A simulated player through all 36 levels of the shipped campaign, with only the gear
// the campaign's own coins buy by each level, no revive and no refill. It aims as a
// player who reads the dotted preview does: picks a draw that reaches the nearest
// enemy's head (over the block), follows the preview until it points there, then lets
// go with a hand's error in the angle and the draw. Every level must be cleared by
// skill; the table of clear rates (and how the other tries ended) is printed.
//
// QV_PLAYTHROUGH_TRIES sets the tries per level (default 4); QV_PLAYTHROUGH_LEVEL plays
// that level alone (tuning one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/transform.h"
#include "engine/physics/collider2d.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "game/combat/aiming_line.h"
#include "tests/game/data/recommended_gear.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;

// The hand: the angle a release misses by (degrees) and the strength, one sigma.
constexpr float kAngleError = 1.5f;
constexpr float kDrawError = 0.02f;
// A player takes a moment between seeing the bow ready and pressing.
constexpr float kReaction = 0.25f;
// Pixels per world unit of the battle camera at 1920 x 1080 (the driver's points run y up).
constexpr float kPixels = 36.0f;
constexpr float kSecondsPerTry = 150.0f;

int Tries() {
  const char* v = std::getenv("QV_PLAYTHROUGH_TRIES");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 4;
}

glm::vec2 Head(Ragdoll* fighter) {
  Transform* head = fighter->transform()->Find("body/head");
  return glm::vec2(head ? head->position() : fighter->transform()->position());
}

struct Plan {
  float angle = 0;
  float rate = 0;
};

// Where a loosed arrow's path crosses x = target.x, from the nock at `from` along `angle`
// degrees with `rate`; false if the block is in the way or it never gets there.
bool HeightAt(glm::vec2 from, float angle, float rate, int maxPower, glm::vec2 target,
              Collider2D* block, float* y) {
  const float r = glm::radians(angle);
  auto points = AimingLine::Points({from, 0}, {std::cos(r), std::sin(r)}, rate, maxPower, 60);
  for (size_t i = 1; i < points.size(); ++i) {
    glm::vec2 a(points[i - 1]), b(points[i]);
    if (block && block->OverlapPoint(b)) return false;
    if (b.x >= target.x) {
      float t = (target.x - a.x) / (b.x - a.x);
      *y = a.y + t * (b.y - a.y);
      return true;
    }
  }
  return false;
}

// The quickest draw (lowest strength) that reaches the head with a flat enough angle.
std::optional<Plan> Choose(glm::vec2 from, glm::vec2 target, int maxPower, Collider2D* block) {
  for (float rate = 0.35f; rate <= 1.0001f; rate += 0.05f) {
    std::optional<Plan> best;
    float bestMiss = 0.2f;
    for (float angle = -60; angle <= 60; angle += 0.5f) {
      float y;
      if (!HeightAt(from, angle, rate, maxPower, target, block, &y)) continue;
      float miss = std::abs(y - target.y);
      if (miss < bestMiss) {
        bestMiss = miss;
        best = Plan{angle, rate};
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}

// The drag that gives a left-side hero `plan`: away from the aim, a unit of slack plus
// five for full strength.
glm::vec2 DragFor(const Plan& p) {
  const float r = glm::radians(p.angle + 180.0f);
  return (1.0f + 5.0f * p.rate) * glm::vec2(std::cos(r), std::sin(r));
}

glm::vec2 ScreenOffset(glm::vec2 world) { return world * kPixels; }

enum class Outcome { Won, Died, OutOfArrows, TimedOut };

Outcome PlayOnce(int level, const testing::Gear& gear, std::uint64_t seed, std::mt19937& hand) {
  BattleScene s;
  if (!s.Enter([&](UserData& u) {
        u.levelId = level;
        u.maxLevel = level;
        u.heroId = gear.hero->Id;
        u.arrowId = gear.arrow->Id;
        u.items = {gear.hero->Id, gear.arrow->Id};
        // The player plays on skill alone.
        u.isOpenReliveBtn = false;
        // The battle's own chances from here on, whatever the boot's frames drew.
        Random::Seed(seed);
      })) {
    ADD_FAILURE() << "level " << level << " did not open";
    return Outcome::Died;
  }
  std::normal_distribution<float> angleError(0.0f, kAngleError), drawError(0.0f, kDrawError);
  GameObject* blockObj = s.Find("Block");
  Collider2D* block = blockObj ? blockObj->GetComponentInChildren<Collider2D>() : nullptr;
  const glm::vec2 press{960.0f, 540.0f};
  bool holding = false;
  float wait = kReaction;
  Plan plan;
  int corrections = 0;
  float elapsed = 0;
  while (elapsed < kSecondsPerTry) {
    if (s.Shown("UIBattle/LevelEndPanel")) {
      bool won = s.EndPanel()->bg && s.EndPanel()->bg->sprite &&
                 s.EndPanel()->bg->sprite->path == LevelEndPanel::kWinBanner;
      if (won) return Outcome::Won;
      return s.Hero() && !s.Hero()->IsDead ? Outcome::OutOfArrows : Outcome::Died;
    }
    game::HeroRagdoll* hero = s.Hero();
    EnemyRagdoll* target = nullptr;
    if (hero && !hero->IsDead)
      for (EnemyRagdoll* e : s.Enemies())
        if (!e->IsDead && (!target || glm::distance(Head(e), Head(hero)) < glm::distance(Head(target), Head(hero))))
          target = e;
    if (!holding && hero && target && !hero->isSleeping && !hero->isFrozen && !hero->IsDead) {
      wait -= 1.0f / 60.0f;
      glm::vec2 from(hero->arrowTFM->position());
      if (auto chosen = wait <= 0 ? Choose(from, Head(target), hero->maxPower, block) : std::nullopt) {
        plan = *chosen;
        s.game().PointerDown(press);
        s.game().PointerMove(press + ScreenOffset(DragFor(plan)));
        holding = true;
        corrections = 0;
      }
    } else if (holding && hero && target && !hero->IsDead) {
      // Drawn to the planned strength: read the preview, turn toward the head, let go.
      if (hero->aimingRate >= plan.rate - 0.01f) {
        glm::vec2 from(hero->arrowTFM->position());
        glm::vec2 nock = hero->NockDirection();
        float drawn = glm::degrees(std::atan2(nock.y, nock.x));
        float y;
        bool reaches = HeightAt(from, drawn, hero->aimingRate, hero->maxPower, Head(target), block, &y);
        if (reaches && std::abs(y - Head(target).y) > 0.15f && corrections++ < 12) {
          // Higher on the head when the path runs low, and the other way.
          plan.angle += y < Head(target).y ? 0.5f : -0.5f;
          s.game().PointerMove(press + ScreenOffset(DragFor(plan)));
        } else {
          Plan loose{plan.angle + angleError(hand), std::clamp(plan.rate + drawError(hand), 0.2f, 1.0f)};
          s.game().PointerMove(press + ScreenOffset(DragFor(loose)));
          s.game().Step();
          s.game().PointerUp(press + ScreenOffset(DragFor(loose)));
          holding = false;
          wait = kReaction;
        }
      }
    } else if (holding) {
      s.game().PointerUp(press);
      holding = false;
    }
    s.game().Step();
    elapsed += 1.0f / 60.0f;
  }
  return Outcome::TimedOut;
}

TEST(CampaignPlaythrough, EveryLevelIsClearedBySkillWithTheGearItsCoinsBuy) {
  auto levels = testing::Shipped<LevelRow>();
  auto heroes = testing::Shipped<HeroRow>();
  auto arrows = testing::Shipped<ArrowRow>();
  ASSERT_TRUE(levels.IsLoaded() && heroes.IsLoaded() && arrows.IsLoaded());
  const auto gear = testing::RecommendedGearByLevel(levels, heroes, arrows);
  const int tries = Tries();
  std::mt19937 hand(20270104);
  std::printf("level  hero        arrow   clears\n");
  size_t i = 0;
  const char* only = std::getenv("QV_PLAYTHROUGH_LEVEL");
  for (const LevelRow* level : levels.GetRows()) {
    const testing::Gear& g = gear[i++];
    if (only && std::atoi(only) != level->Id) continue;
    int count[4] = {};
    for (int t = 0; t < tries; ++t) ++count[int(PlayOnce(level->Id, g, std::uint64_t(level->Id * 100 + t), hand))];
    const int won = count[int(Outcome::Won)];
    std::printf("%5d  %-10s  %-6s  %d/%d  died %d, out of arrows %d, time out %d\n", level->Id,
                g.hero->Name.c_str(), g.arrow->Name.c_str(), won, tries, count[int(Outcome::Died)],
                count[int(Outcome::OutOfArrows)], count[int(Outcome::TimedOut)]);
    std::fflush(stdout);
    EXPECT_GE(won, 1) << "never cleared: level " << level->Id << " " << level->Name << " with " << g.hero->Name
                              << " and " << g.arrow->Name;
  }
}

}  // namespace
}  // namespace qv::game
