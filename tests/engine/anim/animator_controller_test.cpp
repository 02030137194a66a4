/*
 * Checks how controller data becomes states, parameters and transitions that refer to one another
 * by index. Names that cannot be resolved refuse the whole controller, while a useless transition
 * or a missing clip only costs that one item and a log entry. A controller loaded through
 * Resources arrives with its clips; one built by FromJson gets them from an explicit LoadClips
 * call.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animator_controller.h"
#include "engine/core/log.h"
#include "tests/engine/anim/anim_fixture.h"

namespace qv {
namespace {

using AnimatorControllerTest = test::AnimTest;

TEST_F(AnimatorControllerTest, LoadsStatesTransitionsAndTheirClips) {
  auto ctl = Resources::Load<AnimatorController>("Controller/Fighter");
  ASSERT_TRUE(ctl);
  EXPECT_EQ(ctl->states[size_t(ctl->defaultState)].name, "Idle");  // not simply the first
  for (const auto& s : ctl->states) EXPECT_TRUE(s.clip) << s.name;
  // The state must hold the same clip that a direct load returns, not a second copy.
  EXPECT_EQ(ctl->states[size_t(ctl->FindState("Idle"))].clip,
            Resources::Load<AnimationClip>("Animation/Idle"));
  ASSERT_EQ(ctl->transitions.size(), 6u);
  // Transitions 3 and 4 and parameter 3 are picked by their position in the fixture, so inserting
  // an entry ahead of them there means updating these numbers.
  const AnimatorTransition& any = ctl->transitions[4];
  EXPECT_EQ(any.from, AnimatorTransition::kAnyState);
  EXPECT_EQ(any.to, ctl->FindState("Hurt"));
  EXPECT_FALSE(any.canTransitionToSelf);
  EXPECT_TRUE(ctl->transitions[3].hasExitTime);
  EXPECT_EQ(ctl->FindParameter("hurt"), 3);
  EXPECT_EQ(ctl->FindState("Nope"), -1);
}

// Each case has one fault. The transition to the unknown state 'B' carries an exit time so that
// its target is the only thing wrong with it. "does not fit" covers both directions: a "greater"
// test on a parameter declared by bare name, and a bare-name condition on a float.
TEST(AnimatorControllerParseTest, MalformedControllersNameTheirFault) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"states": []})", "states"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})", "twice"},
      {R"({"states": [{"name": "A"}], "defaultState": "B"})", "default state"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "hasExitTime": true}]})",
       "unknown state 'B'"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "conditions": ["go"]}]})",
       "unknown parameter 'go'"},
      {R"({"parameters": ["go"], "states": [{"name": "A"}],
           "transitions": [{"from": "A", "to": "A", "conditions": [{"param": "go", "mode": "greater"}]}]})",
       "does not fit"},
      {R"({"parameters": [{"name": "v", "type": "float"}], "states": [{"name": "A"}],
           "transitions": [{"from": "A", "to": "A", "conditions": ["v"]}]})",
       "does not fit"},
      {R"({"parameters": [{"name": "v", "type": "vector"}], "states": [{"name": "A"}]})",
       "unknown type"},
      {R"({"parameters": [{"name": "v", "type": 3}], "states": [{"name": "A"}]})", "type"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(AnimatorController::FromJson(nlohmann::json::parse(c.json), error)) << c.json;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
  }
}

TEST_F(AnimatorControllerTest, UnfireableTransitionAndMissingClipDegradeWithALog) {
  LogCapture log;
  std::string error;
  // The transition has neither a condition nor an exit time, so nothing could make it fire. It is
  // dropped with a warning that names both ends, and the controller is still returned.
  auto ctl = AnimatorController::FromJson(nlohmann::json::parse(R"({
      "states": [{"name": "A", "clip": "Animation/None"}, {"name": "B"}],
      "transitions": [{"from": "A", "to": "B"}]})"),
                                          error);
  ASSERT_TRUE(ctl) << error;
  EXPECT_TRUE(ctl->transitions.empty());
  EXPECT_TRUE(log.Contains("A -> B", LogLevel::Warning));
  // A clip that cannot be loaded leaves its state in place without a clip, so indices into states
  // stay valid.
  ctl->LoadClips();
  EXPECT_FALSE(ctl->states[0].clip);
  EXPECT_TRUE(log.Contains("Animation/None", LogLevel::Error));
}

}  // namespace
}  // namespace qv
