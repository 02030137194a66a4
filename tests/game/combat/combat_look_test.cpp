// The combat look, as a screenshot: tests/game/combat/combat_look.script run over the
// arena once the fighters are placed and two of them have been shot.

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "engine/app/script_runner.h"
#include "engine/render/image.h"
#include "engine/render/line_renderer.h"
#include "game/combat/aiming_line.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

// The constructor runs before SetUp, which copies width_ and height_ into the driver's options, so
// the size has to be set here. It must match the 1920 by 1080 that the script's frameSize hook
// reports and that the decoded picture is checked against.
class CombatLook : public CombatArena {
 protected:
  CombatLook() {
    width_ = 1920;
    height_ = 1080;
  }
};

TEST_F(CombatLook, FullDrawArrowInAHeadAndACollapsedRagdoll) {
  HeroRagdoll* hero = PlaceHero({-8, -2.5f, 0});
  EnemyRagdoll* giant = PlaceEnemy(3, {1.5f, -1.5f, 0});
  EnemyRagdoll* frail = PlaceEnemy(4, {7.5f, -2.5f, 0});
  ASSERT_TRUE(hero && giant && frail);

  // An arrow into the giant's head, one through the frail one's body.
  glm::vec2 head = glm::vec2(giant->transform()->Find("body/head")->position());
  // The start is 2.5 units left of the head and 0.35 above it. At 8 degrees downward the line
  // drops 2.5 * tan(8°), about 0.35, over that distance, so it points at the head.
  Arrow* inHead = LaunchArrow(hero, "HeroArrow", head + glm::vec2(-2.5f, 0.35f), -8, 2500);
  glm::vec2 torso = glm::vec2(frail->transform()->Find("body")->position()) + glm::vec2(0, 0.3f);
  Arrow* inBody = LaunchArrow(hero, "HeroArrow", torso + glm::vec2(-3, 0), 0, 1200);
  // Both arrows must have stuck within one second, otherwise the parent and death checks below
  // would read arrows still in flight.
  ASSERT_TRUE(game().StepUntil([&] { return inHead->isHingeJoint && inBody->isHingeJoint; }, 1));
  EXPECT_EQ(inHead->transform()->parent()->name(), "head");
  EXPECT_FALSE(giant->IsDead);
  EXPECT_TRUE(frail->IsDead);
  game().StepSeconds(2.5f);  // the frail one settles

  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/game/combat/combat_look.script");
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto commands = ParseScript(text.str(), error);
  ASSERT_TRUE(commands) << error;
  std::string shot;
  int status = -1;
  ScriptHooks hooks;
  hooks.find = [this](const std::string& path) { return game().Find(path); };
  hooks.screenshot = [&](const std::string& file) {
    shot = std::string(QV_BINARY_DIR) + "/" + file;
    return game().Screenshot(shot);
  };
  hooks.exit = [&](int s) { status = s; };
  hooks.frameSize = [] { return glm::vec2(1920, 1080); };
  ScriptRunner runner(std::move(*commands), hooks);
  // The cap of 600 frames turns a script that never ends into a failed assertion instead of a
  // hang. The runner acts after each step, on a frame that is already complete.
  for (int frame = 0; frame < 600 && !runner.finished(); ++frame) {
    game().Step();
    runner.AfterFrame();
  }
  ASSERT_TRUE(runner.finished());
  EXPECT_EQ(runner.status(), 0);
  // status stays -1 when the script never calls exit, so only an explicit exit with 1 fails here.
  EXPECT_NE(status, 1);
  EXPECT_FLOAT_EQ(hero->aimingRate, 1.0f) << "at full draw";
  AimingLine* line = nullptr;
  for (GameObject* go : World::Current()->objects())
    if (auto* a = go->GetComponent<AimingLine>()) line = a;
  ASSERT_NE(line, nullptr);
  EXPECT_GT(line->line->positionCount(), 1) << "the preview is showing";
  ASSERT_FALSE(shot.empty());
  ASSERT_TRUE(std::filesystem::exists(shot));

  // The picture itself, not a golden image: where each standing fighter's head is, the
  // head's dark tint shows; the sky away from them is neither that dark nor empty.
  std::ifstream png(shot, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  Image image = Image::Decode(bytes);
  ASSERT_EQ(image.width(), 1920);
  ASSERT_EQ(image.height(), 1080);
  // Alpha is tested too, so a transparent black pixel doesn't count as dark.
  auto dark = [](Color32 c) { return c.a > 200 && c.r < 70 && c.g < 70 && c.b < 70; };
  // Scans a 13 by 13 square, 169 pixels, of which the caller wants more than 20 dark.
  auto darkNear = [&](glm::vec2 at) {
    int found = 0;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx)
        if (dark(image.GetScreenPixel(int(at.x) + dx, int(at.y) + dy))) ++found;
    return found;
  };
  // The frail one is left out because it is dead and has collapsed.
  for (Ragdoll* fighter : std::initializer_list<Ragdoll*>{hero, giant}) {
    glm::vec2 head = Screen(glm::vec2(fighter->transform()->Find("body/head")->position()));
    EXPECT_GT(darkNear(head), 20) << fighter->name() << "'s head at " << head.x << ", " << head.y;
  }
  Color32 sky = image.GetScreenPixel(960, 1000);
  EXPECT_FALSE(dark(sky)) << "a black frame";
  // A pixel with zero alpha would pass the dark check above, so opacity needs its own.
  EXPECT_EQ(sky.a, 255) << "an empty frame";
}

}  // namespace
}  // namespace qv::game::combat_test
