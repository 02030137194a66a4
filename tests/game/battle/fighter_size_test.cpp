// Fighters read on a phone: in the real battle scene at 1920 x 1080, the hero and every
// enemy of the campaign stand at least 150 pixels from the top of the head down to the
// platform they stand on.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;

constexpr float kMinHeightPx = 150.0f;
constexpr float kHeadRadius = 0.25f;  // RigHead, outline included

float HeightOnScreen(Ragdoll* fighter) {
  Transform* head = fighter->transform()->Find("body/head");
  Transform* stand = fighter->transform()->parent();  // the instance root, on the standing surface
  if (!head || !stand) return 0;
  const float top = head->position().y + kHeadRadius * std::abs(head->lossyScale().y);
  Camera* cam = Camera::main();
  const float a = cam->WorldToScreenPoint({stand->position().x, top, 0}).y;
  const float b = cam->WorldToScreenPoint({stand->position().x, stand->position().y, 0}).y;
  return std::abs(a - b);
}

TEST(FighterSize, EveryFighterStandsAtLeast150PixelsTallAt1080p) {
  // Levels that between them field every enemy of the campaign, the smallest first.
  std::set<int> seen;
  for (int level : {2, 7, 12, 16, 20, 23, 26, 30}) {
    BattleScene s;
    ASSERT_TRUE(s.Enter([&](UserData& u) {
      u.levelId = level;
      u.maxLevel = 36;
      u.heroId = -1;
    }));
    ASSERT_EQ(Screen::height(), 1080);
    ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && !s.Enemies().empty(); }, 6.0f)) << level;
    EXPECT_GE(HeightOnScreen(s.Hero()), kMinHeightPx) << "the hero in level " << level;
    // Let the rest of the level's first wave arrive.
    s.StepSeconds(4.5f);
    for (EnemyRagdoll* e : s.Enemies()) {
      if (e->Data) seen.insert(e->Data->Id);
      EXPECT_GE(HeightOnScreen(e), kMinHeightPx) << (e->Data ? e->Data->Name : "?") << " in level " << level;
    }
  }
  EXPECT_GE(seen.size(), 6u);
}

}  // namespace
}  // namespace qv::game
