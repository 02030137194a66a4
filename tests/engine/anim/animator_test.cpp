/*
 * Runs animators through whole frames with world.Tick and checks their state, their normalized
 * time and the pose they write. Parameters set between ticks are examined in the next one, where a
 * transition restarts time at 0 and the new state's pose is written in the same frame. That write
 * falls between Update and LateUpdate. The root's x position usually tells which clip posed the
 * figure and how far along it was.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "tests/engine/anim/anim_fixture.h"

namespace qv {
namespace {

constexpr float kFrame = 0.25f;  // exact in binary, so state times add up exactly

class AnimatorTest : public test::AnimTest {
 protected:
  // Adds another hero to the fixture's world on each call, so in the tests that loop, earlier
  // heroes keep ticking beside the new one. Pass out when the test needs the object itself, to
  // destroy or deactivate it.
  Animator* MakeAnimated(GameObject** out = nullptr) {
    GameObject* hero = MakeFigure();
    auto* a = hero->AddComponent<Animator>();
    a->controller = Resources::Load<AnimatorController>("Controller/Fighter");
    EXPECT_TRUE(a->controller);
    if (out) *out = hero;
    return a;
  }
  // In Idle, x equals the seconds played within the first loop, and in IdleApple it is 3, so one
  // number identifies the pose.
  float X(Animator* a) { return a->transform()->localPosition().x; }
};

TEST_F(AnimatorTest, TriggersDriveIdleAimShootAndExitTimeBackToIdle) {
  Animator* a = MakeAnimated();
  EXPECT_EQ(a->GetCurrentStateName(), "Idle");  // before the first frame too
  world.Tick(kFrame);
  EXPECT_EQ(a->GetCurrentStateName(), "Idle");
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.25f);
  EXPECT_FLOAT_EQ(X(a), 0.25f);

  a->SetTrigger("aim");
  // The frame that takes a transition does not also advance the new state: Aiming is posed at 0
  // and starts to run with the next tick.
  world.Tick(kFrame);
  EXPECT_TRUE(a->IsInState("Aiming"));
  EXPECT_FALSE(a->GetTrigger("aim"));  // consumed by the transition
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0);
  EXPECT_FLOAT_EQ(X(a), 0);  // the aiming clip's pose at its start

  world.Tick(kFrame);
  EXPECT_TRUE(a->IsInState("Aiming"));
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.25f);

  a->SetTrigger("shoot");
  // Shoot is entered at 0 in this tick, stands at 0.5 after the next, and reaches 1 in the third,
  // which takes the exit-time transition back to Idle at 0.
  world.Tick(kFrame);
  EXPECT_TRUE(a->IsInState("Shoot"));
  world.Tick(kFrame);
  EXPECT_TRUE(a->IsInState("Shoot"));
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);  // a 0.5 s clip
  EXPECT_FLOAT_EQ(a->transform()->localPosition().y, 0.5f);
  world.Tick(kFrame);  // reaches exit time 1
  EXPECT_TRUE(a->IsInState("Idle"));
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0);
}

// The two passes differ only in the ResetTrigger call. In both, "shoot" is set while Idle ignores
// it, and "aim" then leads to Aiming, the state that listens for "shoot".
TEST_F(AnimatorTest, UnusedTriggerStaysSetUntilReset) {
  for (bool reset : {false, true}) {
    Animator* a = MakeAnimated();
    a->SetTrigger("shoot");  // Idle has no transition on it
    world.Tick(kFrame);
    EXPECT_TRUE(a->IsInState("Idle"));
    EXPECT_TRUE(a->GetTrigger("shoot"));
    if (reset) a->ResetTrigger("shoot");
    a->SetTrigger("aim");
    world.Tick(kFrame);
    EXPECT_TRUE(a->IsInState("Aiming"));
    // Entering Aiming used up the previous frame's transition, so a waiting "shoot" is acted on
    // only in this tick.
    world.Tick(kFrame);
    // The stale trigger fires the moment a state listens for it.
    EXPECT_EQ(a->GetCurrentStateName(), reset ? "Aiming" : "Shoot") << "reset " << reset;
  }
}

TEST_F(AnimatorTest, AnyStateTransitionFiresFromEveryStateButNotIntoItself) {
  for (const char* from : {"Idle", "Aiming", "Shoot"}) {
    Animator* a = MakeAnimated();
    // Play enters the starting state directly, whatever triggers would normally lead there.
    a->Play(from);
    a->SetTrigger("hurt");
    world.Tick(kFrame);
    EXPECT_TRUE(a->IsInState("Hurt")) << from;
    EXPECT_FLOAT_EQ(a->transform()->localScale().y, 2) << from;
  }
  Animator* a = MakeAnimated();
  a->SetTrigger("hurt");
  // Hurt's clip lasts 0.25 s, so a tick of 0.125 s is half of it. The ticks from here give:
  // entered at 0, half-way, back to Idle on exit time, and Hurt again.
  world.Tick(0.125f);
  ASSERT_TRUE(a->IsInState("Hurt"));
  a->SetTrigger("hurt");
  world.Tick(0.125f);
  // Self-transition is off: the state keeps running and the trigger is not consumed.
  EXPECT_TRUE(a->IsInState("Hurt"));
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);
  EXPECT_TRUE(a->GetTrigger("hurt"));
  // The any-state transition is still barred here because Hurt is the current state. The exit to
  // Idle goes first, and the waiting trigger needs one more frame.
  world.Tick(0.125f);
  EXPECT_TRUE(a->IsInState("Idle"));  // exit time
  world.Tick(0.125f);
  EXPECT_TRUE(a->IsInState("Hurt"));  // the trigger still waiting takes it back
}

TEST_F(AnimatorTest, PlayJumpsAtOnceAndTheNextFramePosesIt) {
  Animator* a = MakeAnimated();
  world.Tick(kFrame);
  a->Play("IdleApple");
  EXPECT_TRUE(a->IsInState("IdleApple"));
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0);
  EXPECT_FLOAT_EQ(X(a), 0.25f);  // the pose follows in the animation phase
  world.Tick(kFrame);
  EXPECT_FLOAT_EQ(X(a), 3);

  // The second argument sets where in the state to start, in the same unit that normalizedTime()
  // reports.
  a->Play("Aiming", 0.5f);
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);
  LogCapture log;
  // An unknown name leaves the current state as it was and logs a warning.
  a->Play("Nowhere");
  EXPECT_TRUE(a->IsInState("Aiming"));
  EXPECT_TRUE(log.Contains("Nowhere", LogLevel::Warning));
}

TEST_F(AnimatorTest, DisabledAnimatorFreezesAndKeepsItsTriggers) {
  Animator* a = MakeAnimated();
  world.Tick(kFrame);
  a->SetEnabled(false);
  // Idle would overwrite this x with a value of its own, so 9 surviving three ticks proves that
  // nothing was written.
  a->transform()->SetLocalPosition({9, 0, 0});
  a->SetTrigger("aim");
  for (int i = 0; i < 3; ++i) world.Tick(kFrame);
  EXPECT_FLOAT_EQ(X(a), 9);  // nothing written
  EXPECT_TRUE(a->IsInState("Idle"));
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.25f);

  // The trigger set while disabled was kept, so it fires in the first enabled frame.
  a->SetEnabled(true);
  world.Tick(kFrame);
  EXPECT_TRUE(a->IsInState("Aiming"));
}

TEST_F(AnimatorTest, DestroyedAnimatorLeavesTheOthersPlaying) {
  GameObject* gone = nullptr;
  MakeAnimated(&gone);
  Animator* kept = MakeAnimated();
  world.Tick(kFrame);
  Destroy(gone);
  // The doomed animator is still present during this tick, so the tick after it is the first to
  // run without it. The survivor plays through all three: 3 * 0.25 = 0.75.
  world.Tick(kFrame);  // removed at the end of this frame
  world.Tick(kFrame);
  EXPECT_FLOAT_EQ(kept->normalizedTime(), 0.75f);
}

TEST_F(AnimatorTest, InactiveObjectIsNotAnimated) {
  GameObject* hero = nullptr;
  Animator* a = MakeAnimated(&hero);
  // An inactive object's time stands still and is not caught up later, which is why the tick after
  // reactivation ends at 0.25 rather than 0.5.
  hero->SetActive(false);
  world.Tick(kFrame);
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0);
  hero->SetActive(true);
  world.Tick(kFrame);
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.25f);
}

// Writes root x = 42 in Update or in LateUpdate.
class Poser : public Component {
  QV_COMPONENT(Poser)

 public:
  // Selects the one phase that poses; the other does nothing.
  bool late = false;
  void Update() override {
    if (!late) Pose();
  }
  void LateUpdate() override {
    if (late) Pose();
  }

 private:
  void Pose() { transform()->SetLocalPosition({42, 0, 0}); }
};

// The same write is tried on both sides of the animator's turn. Made in Update, 42 is replaced by
// Idle's 0.25; made in LateUpdate, it comes after the animator and stays.
TEST_F(AnimatorTest, PoseSetInLateUpdateWinsOverTheAnimatorAndUpdateLoses) {
  for (bool late : {false, true}) {
    Animator* a = MakeAnimated();
    a->gameObject()->AddComponent<Poser>()->late = late;
    world.Tick(kFrame);
    EXPECT_FLOAT_EQ(X(a), late ? 42.0f : 0.25f) << "late " << late;
  }
}

TEST_F(AnimatorTest, PausedTimeStopsTheAnimatorUnlessItRunsOnUnscaledTime) {
  Animator* scaled = MakeAnimated();
  Animator* unscaled = MakeAnimated();
  unscaled->unscaledTime = true;
  world.Tick(kFrame);
  // At scale 0 the scaled animator stays at 0.25, while the unscaled one adds 2 * 0.25 and reaches
  // 0.75. At scale 0.5 a tick is worth 0.125 to the scaled one, hence 0.375.
  Time::SetTimeScale(0);
  for (int i = 0; i < 2; ++i) world.Tick(kFrame);
  EXPECT_FLOAT_EQ(scaled->normalizedTime(), 0.25f);
  EXPECT_FLOAT_EQ(X(scaled), 0.25f);
  EXPECT_FLOAT_EQ(unscaled->normalizedTime(), 0.75f);
  Time::SetTimeScale(0.5f);
  world.Tick(kFrame);
  EXPECT_FLOAT_EQ(scaled->normalizedTime(), 0.375f);
}

TEST_F(AnimatorTest, ExitTimeOfALoopingStateWaitsForTheNextLoopsMark) {
  std::string error;
  auto ctl = AnimatorController::FromJson(nlohmann::json::parse(R"({
      "parameters": ["go"],
      "states": [{"name": "Loop", "clip": "Animation/Idle"}, {"name": "Next"}],
      "transitions": [{"from": "Loop", "to": "Next", "conditions": ["go"],
                       "hasExitTime": true, "exitTime": 0.5}]})"),
                                          error);
  ASSERT_TRUE(ctl) << error;
  // A controller made by FromJson needs this before it plays; the frame counts below depend on
  // Idle's clip being 1 s long and looping.
  ctl->LoadClips();
  Animator* a = MakeFigure()->AddComponent<Animator>();
  a->controller = ctl;
  // The state is at 0.75 when "go" is set. The next ticks bring it to 1.0, 1.25 and 1.5, and only
  // the third crosses the half-way mark again, giving Loop, Loop, Next.
  for (int i = 0; i < 3; ++i) world.Tick(kFrame);  // past the 0.5 mark of the first loop
  a->SetTrigger("go");
  std::vector<std::string> states;
  for (int i = 0; i < 4; ++i) {
    world.Tick(kFrame);
    states.push_back(a->GetCurrentStateName());
  }
  EXPECT_EQ(states, (std::vector<std::string>{"Loop", "Loop", "Next", "Next"}));
}

TEST_F(AnimatorTest, CrossFadeBlendsThePosesOverItsDuration) {
  Animator* a = MakeAnimated();
  world.Tick(kFrame);
  // The target becomes the current state at once, while the old one keeps playing beneath it until
  // the fade ends. The 0.5 s fade takes two frames.
  a->CrossFade("IdleApple", 0.5f);
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_TRUE(a->IsInState("IdleApple"));
  world.Tick(kFrame);
  // Half-way: idle (x = 0.5 by now) and the apple pose (x = 3) weigh the same.
  EXPECT_FLOAT_EQ(X(a), 1.75f);
  world.Tick(kFrame);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_FLOAT_EQ(X(a), 3);
}

TEST_F(AnimatorTest, RegisteredWithItsFields) {
  auto c = ComponentRegistry::Create("Animator");
  ASSERT_TRUE(c);
  nlohmann::json data = {
      {"controller", "Controller/Fighter"}, {"speed", 2}, {"unscaledTime", true}};
  // Reflect fills the component's fields from this data. An empty UnknownKeys() means that each of
  // the three keys was claimed by a field, so renaming a field fails here.
  Reflector r(data, true, nullptr);
  c->Reflect(r);
  EXPECT_TRUE(r.errors().empty());
  EXPECT_TRUE(r.UnknownKeys().empty());
  // The object takes ownership of the component, so from here on only the returned pointer may be
  // used.
  auto* a = static_cast<Animator*>(MakeFigure()->AttachComponent(std::move(c)));
  EXPECT_EQ(a->controller, Resources::Load<AnimatorController>("Controller/Fighter"));
  EXPECT_TRUE(a->unscaledTime);
  world.Tick(kFrame);
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);  // speed 2
}

TEST_F(AnimatorTest, UnknownParameterIsLoggedOnceAndIgnored) {
  Animator* a = MakeAnimated();
  LogCapture log;
  a->SetTrigger("fly");
  a->SetTrigger("fly");
  // Using the setter of the wrong kind must not set the parameter as a side effect, which the last
  // check confirms.
  a->SetBool("aim", true);  // a trigger, not a bool
  int mentions = 0;
  for (const auto& e : log.Entries())
    if (e.message.find("'fly'") != std::string::npos) ++mentions;
  EXPECT_EQ(mentions, 1);
  EXPECT_TRUE(log.Contains("not a bool", LogLevel::Warning));
  EXPECT_FALSE(a->GetTrigger("aim"));
}

}  // namespace
}  // namespace qv
