/*
 * Checks scripted input from its text to the exit status, and the parsing of command-line options.
 * ParseScript turns script text into commands or an error; a ScriptRunner takes the commands and
 * reaches the game through hooks, which the tests fill with lambdas that return known objects and
 * record the status. The runner tests drive frames by hand, pairing World::Tick with AfterFrame,
 * so durations become exact frame counts at 1/60 s. Tick comes first where the runner inspects
 * objects, and second where input it queued has to be latched.
 */
#include <gtest/gtest.h>

#include "engine/app/app_options.h"
#include "engine/app/script_runner.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/world.h"

namespace qv {
namespace {

TEST(ScriptParseTest, ReadsEveryCommandAndRejectsBadLines) {
  std::string error;
  auto cmds = ParseScript(
      "# a comment\n"
      "wait 1.5\n"
      "down 10 20   # trailing comment\n"
      "drag 1 2 3 4 0.5\n"
      "click UIStartAdded/MenuPanel/ButtonMode\n"
      "key LeftControl\n"
      "text 你好 #1\n"
      "expect Panel active\n"
      "expect Title text \"<color=red>购买失败。</color>\\n\\\"ok\\\" \\\\\"\n"
      "screenshot out.png\n"
      "quit\n",
      error);
  ASSERT_TRUE(cmds) << error;
  // Eleven lines go in and the comment-only one yields no command, so indices run from 0 for wait
  // to 9 for quit.
  ASSERT_EQ(cmds->size(), 10u);
  EXPECT_EQ((*cmds)[0].kind, ScriptCommand::Kind::Wait);
  EXPECT_FLOAT_EQ((*cmds)[0].numbers[0], 1.5f);
  EXPECT_EQ((*cmds)[1].numbers, (std::vector<float>{10, 20}));
  EXPECT_EQ((*cmds)[3].arg, "UIStartAdded/MenuPanel/ButtonMode");
  EXPECT_EQ((*cmds)[5].arg, "你好 #1");  // typed text keeps '#'
  // The doubled backslashes of the C++ literal reach the parser as two-character escapes, which it
  // resolves inside the quotes.
  EXPECT_EQ((*cmds)[7].text, "<color=red>购买失败。</color>\n\"ok\" \\");
  EXPECT_EQ((*cmds)[7].line, 9);

  struct Bad {
    const char* script;
    const char* why;
  } bad[] = {
      {"wait\n", "line 1"},
      {"down 1\n", "line 1"},
      {"\n\njump 1 2\n", "line 3"},
      {"key Hyper\n", "unknown key"},
      {"expect X text \"open\n", "quoted"},
      {"expect X visible\n", "active, inactive, shown or text"},
      {"until X active\n", "until <seconds>"},
      {"until 0 X active\n", "until <seconds>"},
      {"until 2 X\n", "line 1"},
      {"drag 1 2 3 4\n", "drag"},
  };
  for (const auto& b : bad) {
    // A message left from the previous case could otherwise satisfy this one's search.
    error.clear();
    EXPECT_FALSE(ParseScript(b.script, error)) << b.script;
    EXPECT_NE(error.find(b.why), std::string::npos) << error;
  }
}

TEST(ScriptRunnerTest, ExpectFailureEndsWithStatusOneAndSaysWhatItFound) {
  World world;
  GameObject* panel = GameObject::Create("Panel");
  panel->SetActive(false);
  std::string error;
  auto cmds = ParseScript("wait 0.05\nexpect Panel inactive\nexpect Panel active\nquit\n", error);
  ASSERT_TRUE(cmds);
  int exitStatus = -1;
  ScriptHooks hooks;
  hooks.find = [&](const std::string& p) { return p == "Panel" ? panel : nullptr; };
  hooks.exit = [&](int s) { exitStatus = s; };
  ScriptRunner runner(std::move(*cmds), hooks);
  int frames = 0;
  testing::internal::CaptureStderr();
  // The frame cap turns a runner that never finishes into a failed check instead of a hang.
  while (!runner.finished() && frames < 100) {
    world.Tick(1.0f / 60);
    runner.AfterFrame();
    ++frames;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(exitStatus, 1);
  EXPECT_EQ(frames, 4);  // the first frame, then 0.05 s = three more
  EXPECT_NE(err.find("line 3"), std::string::npos);
  EXPECT_NE(err.find("found inactive"), std::string::npos);
}

// An empty component whose enabled flag alone separates shown from active in the cases below.
class Banner : public Component {};

// A peer in real time sets the pace: until waits as long as it must, and no longer
// than it says.
TEST(ScriptRunnerTest, UntilWaitsForTheConditionAndFailsPastItsDeadline) {
  struct Case {
    const char* script;
    int showAtFrame;  // the banner's image is enabled then (never: -1)
    int status;
    int frames;
    const char* said;
  } cases[] = {
      {"until 1 Banner shown\nexpect Banner shown\nquit\n", 10, 0, 11, ""},
      {"until 1 Banner active\nquit\n", -1, 0, 1, ""},  // active, its image off: enough
      {"until 0.1 Banner shown\nquit\n", -1, 1, 6, "waited 0.1 s: expect 'Banner' shown, found a component disabled"},
      {"until 0.1 Banner text \"x\"\nquit\n", -1, 1, 6, "shows no text"},
      {"expect Banner shown\n", -1, 1, 1, "found a component disabled"},
  };
  for (const Case& k : cases) {
    World world;
    GameObject* banner = GameObject::Create("Banner");
    Banner* image = banner->AddComponent<Banner>();
    image->SetEnabled(false);
    std::string error;
    auto cmds = ParseScript(k.script, error);
    ASSERT_TRUE(cmds) << error;
    int exitStatus = -1;
    ScriptHooks hooks;
    hooks.find = [&](const std::string& p) { return p == "Banner" ? banner : nullptr; };
    hooks.exit = [&](int s) { exitStatus = s; };
    ScriptRunner runner(std::move(*cmds), hooks);
    int frames = 0;
    testing::internal::CaptureStderr();
    while (!runner.finished() && frames < 200) {
      // Runs before the tick, so with showAtFrame 10 the image is on for the eleventh pass and the
      // count ends at 11; -1 never matches, as frames starts at 0.
      if (frames == k.showAtFrame) image->SetEnabled(true);
      world.Tick(1.0f / 60);
      runner.AfterFrame();
      ++frames;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitStatus, k.status) << k.script << err;
    // A 0.1 s deadline is six frames of 1/60 s, so until gives up on frame 6; a plain expect does
    // not wait and fails on frame 1.
    EXPECT_EQ(frames, k.frames) << k.script;
    EXPECT_NE(err.find(k.said), std::string::npos) << err;
  }
}

TEST(ScriptRunnerTest, DragPressesMovesAtConstantSpeedAndReleases) {
  World world;
  std::string error;
  auto cmds = ParseScript("drag 0 0 1920 1080 0.05\n", error);
  ASSERT_TRUE(cmds);
  int exitStatus = -1;
  ScriptHooks hooks;
  hooks.exit = [&](int s) { exitStatus = s; };
  hooks.frameSize = [] { return glm::vec2(960, 540); };  // half the reference size
  ScriptRunner runner(std::move(*cmds), hooks);
  std::vector<glm::vec2> held;
  bool sawDown = false, sawUp = false;
  for (int i = 0; i < 20 && !runner.finished(); ++i) {
    // Queuing and latching happen in the same pass, so a release queued by the last call is still
    // seen before the loop ends.
    runner.AfterFrame();
    world.Tick(1.0f / 60);  // latches what the runner queued
    sawDown |= Input::GetMouseButtonDown();
    sawUp |= Input::GetMouseButtonUp();
    if (Input::GetMouseButton()) held.push_back(Input::mousePosition());
  }
  EXPECT_TRUE(sawDown && sawUp);
  // The script has no quit: running out of commands also exits with 0.
  EXPECT_EQ(exitStatus, 0);
  ASSERT_GE(held.size(), 4u);
  EXPECT_EQ(held.front(), glm::vec2(0, 540));  // top-left of the script is y = height
  // A third of the drag is (640, 360) in script units, halved to (320, 180), then flipped: 540 -
  // 180 = 360.
  EXPECT_EQ(held[1], glm::vec2(320, 360));     // a third of the way after one of three frames
  EXPECT_EQ(held.back(), glm::vec2(960, 0));
}

TEST(AppOptionsTest, ParsesTheHeadlessOptions) {
  const char* argv[] = {"quivra",     "--headless", "--size",   "1280x720", "--set-int", "coins=25",
                        "--set-text", "nick=弓手",  "--frames", "5",        "--scene",   "Battle",
                        "--frame-rate", "21.5"};
  std::string error;
  auto o = ParseAppOptions(int(std::size(argv)), argv, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->width, 1280);
  EXPECT_EQ(o->seed, 1u);  // headless runs are repeatable by default
  EXPECT_EQ(o->setInts.at(0), (std::pair<std::string, int>{"coins", 25}));
  EXPECT_EQ(o->setTexts.at(0).second, "弓手");
  EXPECT_EQ(o->frames, 5);
  EXPECT_EQ(o->frameRate, 21.5);
  // Each list starts with a program name, then breaks one rule: a size without a height, a zero
  // rate, trailing letters, a value that is no number, a missing value, an unknown option.
  for (auto bad : {std::vector<const char*>{"q", "--size", "12"},
                   {"q", "--frame-rate", "0"},
                   {"q", "--frame-rate", "60fps"},
                   {"q", "--set-int", "coins=lots"},
                   {"q", "--frames"},
                   {"q", "--bogus"}}) {
    EXPECT_FALSE(ParseAppOptions(int(bad.size()), bad.data(), error)) << bad[1];
  }
}

}  // namespace
}  // namespace qv
