/*
 * Checks coroutine routines by letting each write strings to a log and comparing that log after a
 * known number of world ticks. A component starts a routine, which runs inside StartRoutine up to
 * its first wait; later steps come from World::Tick. The tests also end routines from outside, by
 * stopping them or by destroying or deactivating their object, and expect the world's routine
 * count to return to zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"

namespace qv {
namespace {

class Owner : public Component {
  QV_COMPONENT(Owner)
};

// Routine state passed by value; the log outlives every routine in a test.
Routine Steps(std::vector<std::string>* log, std::string tag, int n) {
  // With n = 2 the log gets begin on the start, 0 on the first tick, then 1 and end together on
  // the second, because no wait follows the last step.
  log->push_back(tag + ".begin");
  for (int i = 0; i < n; ++i) {
    co_await NextFrame();
    log->push_back(tag + "." + std::to_string(i));
  }
  log->push_back(tag + ".end");
}

Routine WaitScaled(std::vector<std::string>* log, float s) {
  co_await Seconds(s);
  log->push_back("scaled");
}

Routine WaitReal(std::vector<std::string>* log, float s) {
  co_await RealSeconds(s);
  log->push_back("real");
}

Routine Parent(std::vector<std::string>* log) {
  log->push_back("parent.begin");
  co_await Steps(log, "child", 2);
  log->push_back("parent.end");
}

Routine DestroySelf(std::vector<std::string>* log, Handle<GameObject> self) {
  log->push_back("before");
  Destroy(self.Get());
  co_await NextFrame();
  log->push_back("after");  // never: the object went at the end of the frame
}

Routine DeactivateSelf(std::vector<std::string>* log, Handle<GameObject> self) {
  self->SetActive(false);  // stops this very routine; its frame goes at the suspension
  log->push_back("still running until it suspends");
  co_await NextFrame();
  log->push_back("after");
}

Routine UntilFlag(std::vector<std::string>* log, bool* flag) {
  // The lambda copies the pointer, not the bool, so each check reads the test's current value.
  co_await Until([flag] { return *flag; });
  log->push_back("flag");
}

// Members initialize in declaration order, so the world must stay first: the owner object is
// created in it.
class RoutineTest : public ::testing::Test {
 protected:
  World world;
  std::vector<std::string> log;
  GameObject* go = GameObject::Create("owner");
  Owner* owner = go->AddComponent<Owner>();
};

TEST_F(RoutineTest, RunsAtOnceThenOncePerFrame) {
  owner->StartRoutine(Steps(&log, "a", 2));
  EXPECT_EQ(log, (std::vector<std::string>{"a.begin"}));  // same step as the start
  world.Tick(0.016f);
  EXPECT_EQ(log.back(), "a.0");
  world.Tick(0.016f);
  EXPECT_EQ(log.back(), "a.end");
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(RoutineTest, ScaledWaitStopsWhilePausedRealWaitDoesNot) {
  owner->StartRoutine(WaitScaled(&log, 1.0f));
  owner->StartRoutine(WaitReal(&log, 1.0f));
  Time::SetTimeScale(0);
  // 70 ticks of 1/60 s make about 1.17 s of real time, enough for the real wait, while the scaled
  // clock stays at zero.
  for (int i = 0; i < 70; ++i) world.Tick(1.0f / 60);
  EXPECT_EQ(log, (std::vector<std::string>{"real"}));
  Time::SetTimeScale(1);
  // One tick more than the 60 that make a second, so rounding in the summed frame times cannot
  // leave the wait just short.
  for (int i = 0; i < 61; ++i) world.Tick(1.0f / 60);
  EXPECT_EQ(log, (std::vector<std::string>{"real", "scaled"}));
}

TEST_F(RoutineTest, AwaitedChildStartsAtOnceAndResumesParentWhenDone) {
  owner->StartRoutine(Parent(&log));
  EXPECT_EQ(log, (std::vector<std::string>{"parent.begin", "child.begin"}));
  world.Tick(0.016f);
  world.Tick(0.016f);
  // The child's end and the parent's continuation fall in the same tick; awaiting a child costs no
  // extra frame.
  EXPECT_EQ(log, (std::vector<std::string>{"parent.begin", "child.begin", "child.0", "child.1",
                                           "child.end", "parent.end"}));
}

TEST_F(RoutineTest, EndsWithItsObject) {
  RoutineHandle h = owner->StartRoutine(DestroySelf(&log, go));
  // Destroy only marks the object, so the routine still counts as running until a tick.
  EXPECT_TRUE(h.IsRunning());
  world.Tick(0.016f);
  world.Tick(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"before"}));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(RoutineTest, EndsWhenItsObjectIsDeactivatedEvenFromInside) {
  owner->StartRoutine(DeactivateSelf(&log, go));
  // Reactivating before the tick shows that the stop is final: the routine does not pick up again
  // with its object.
  go->SetActive(true);
  world.Tick(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"still running until it suspends"}));
  EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(RoutineTest, StopRoutineAndStopAll) {
  RoutineHandle a = owner->StartRoutine(Steps(&log, "a", 5));
  owner->StartRoutine(Steps(&log, "b", 5));
  owner->StopRoutine(a);
  world.Tick(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"a.begin", "b.begin", "b.0"}));
  owner->StopAllRoutines();
  world.Tick(0.016f);
  EXPECT_EQ(log.size(), 3u);
  // An inactive object cannot start routines.
  go->SetActive(false);
  EXPECT_FALSE(owner->StartRoutine(Steps(&log, "c", 1)).IsRunning());
}

TEST_F(RoutineTest, PredicateIsCheckedOncePerFrame) {
  bool flag = false;
  owner->StartRoutine(UntilFlag(&log, &flag));
  world.Tick(0.016f);
  EXPECT_TRUE(log.empty());
  flag = true;
  world.Tick(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"flag"}));
}

}  // namespace
QV_REGISTER_COMPONENT(Owner)
}  // namespace qv
