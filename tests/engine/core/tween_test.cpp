#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/ease.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/tween.h"
#include "engine/core/world.h"

namespace qv {
namespace {

// Runs a callback from Update, before the tween pass of the same frame.
class TweenTestHook : public Component {
  QV_COMPONENT(TweenTestHook)

 public:
  std::function<void()> onUpdate;
  void Update() override {
    if (onUpdate) std::exchange(onUpdate, nullptr)();
  }
};

// Powers of two keep the summed frame times exact.
constexpr float kDt = 0.125f;

class TweenTest : public ::testing::Test {
 protected:
  void Run(int frames, float dt = kDt) {
    for (int i = 0; i < frames; ++i) world.Tick(dt);
  }
  World world;
};

// ---- eases -------------------------------------------------------------------

TEST(EaseTest, EveryCurveStartsAtZeroEndsAtOneAndKnowsItsName) {
  for (int i = 0; i < kEaseCount; ++i) {
    Ease e = Ease(i);
    SCOPED_TRACE(EaseName(e));
    EXPECT_EQ(EaseFunctionOf(e)(0.0f), 0.0f);
    EXPECT_EQ(EaseFunctionOf(e)(1.0f), 1.0f);
    EXPECT_EQ(EvaluateEase(e, -0.5f), 0.0f);
    EXPECT_EQ(EvaluateEase(e, 1.5f), 1.0f);
    EXPECT_EQ(ParseEase(EaseName(e)), e);
  }
  EXPECT_EQ(ParseEase("outBounce"), std::nullopt);
}

TEST(EaseTest, FamiliesMatchTheirFormulas) {
  // In(0.5) pins each family; Out and InOut are checked against it by symmetry.
  struct Family {
    Ease in, out, inOut;
    float inAtHalf;
  };
  const Family families[] = {
      {Ease::InSine, Ease::OutSine, Ease::InOutSine, 1 - std::cos(3.14159265f / 4)},
      {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, 0.25f},
      {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, 0.125f},
      {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, 0.0625f},
      {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, 0.03125f},
      {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, 0.03125f},
      {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, 1 - std::sqrt(0.75f)},
      {Ease::InBack, Ease::OutBack, Ease::InOutBack, 2.70158f / 8 - 1.70158f / 4},
      {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, -0.015625f},
      {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, 0.234375f},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(EaseName(f.in));
    EXPECT_NEAR(EvaluateEase(f.in, 0.5f), f.inAtHalf, 1e-5f);
    EXPECT_NEAR(EvaluateEase(f.inOut, 0.5f), 0.5f, 1e-5f);
    for (float t = 0.05f; t < 1; t += 0.1f) {
      EXPECT_NEAR(EvaluateEase(f.out, t), 1 - EvaluateEase(f.in, 1 - t), 1e-5f) << t;
      EXPECT_NEAR(EvaluateEase(f.inOut, t), 1 - EvaluateEase(f.inOut, 1 - t), 1e-5f) << t;
    }
  }
  EXPECT_EQ(EvaluateEase(Ease::Linear, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(EvaluateEase(Ease::OutBounce, 1 / 2.75f), 1.0f);  // first bounce touches 1
}

// ---- delayed calls -----------------------------------------------------------

TEST_F(TweenTest, DelayedCallsStopInAPauseUnlessTheyIgnoreTheTimeScale) {
  int scaled = 0, real = 0;
  Tween::DelayedCall(1, [&] { ++scaled; });
  Tween::DelayedCall(1, [&] { ++real; }).IgnoreTimeScale();
  Time::SetTimeScale(0);
  Run(7);
  EXPECT_EQ(real, 0);
  Run(1);  // 8 × 0.125 = 1 s
  EXPECT_EQ(real, 1);
  Run(20);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(Tween::ActiveCount(), 1);

  Time::SetTimeScale(1);
  Run(7);
  EXPECT_EQ(scaled, 0);
  Run(1);
  EXPECT_EQ(scaled, 1);
  Run(10);
  EXPECT_EQ(scaled, 1);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, ClockStartsTheFrameAfterCreation) {
  int fired = 0;
  auto* hook = GameObject::Create("hook")->AddComponent<TweenTestHook>();
  hook->onUpdate = [&] { Tween::DelayedCall(kDt, [&] { ++fired; }); };
  Run(1);  // created in this frame's Update: not advanced by it
  EXPECT_EQ(fired, 0);
  Run(1);
  EXPECT_EQ(fired, 1);

  // A 50 × 0.02 s wait sums to just under 1 s in floats and still fires on frame 50.
  TweenHandle call = Tween::DelayedCall(1, [&] { ++fired; });
  Run(49, 0.02f);
  EXPECT_TRUE(call.IsActive());
  Run(1, 0.02f);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(call.IsActive());
}

// ---- value tweens ------------------------------------------------------------

TEST_F(TweenTest, LoopTypesEndWhereTheirLastLoopEnds) {
  struct Case {
    LoopType type;
    int loops;
    float at1_25;  // value 1.25 s in
    float end;
  };
  const Case cases[] = {
      {LoopType::Restart, 3, 0.5f, 2},
      {LoopType::Yoyo, 3, 1.5f, 2},
      {LoopType::Yoyo, 2, 1.5f, 0},
      {LoopType::Incremental, 3, 2.5f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " x" << c.loops);
    float value = -1;
    int completed = 0;
    Tween::To([&] { return 0.0f; }, [&](float v) { value = v; }, 2.0f, 1)
        .Ease(Ease::Linear)
        .Loops(c.loops, c.type)
        .OnComplete([&] { ++completed; });
    Run(10);
    EXPECT_FLOAT_EQ(value, c.at1_25);
    Run(int(8 * c.loops) - 11);
    EXPECT_EQ(completed, 0);
    Run(1);
    EXPECT_EQ(value, c.end);
    EXPECT_EQ(completed, 1);
    Run(4);
    EXPECT_EQ(completed, 1);
  }

  // One long frame past several loops lands on the end too, with one OnComplete.
  float value = -1;
  int completed = 0;
  Tween::To([&] { return 1.0f; }, [&](float v) { value = v; }, 3.0f, 0.5f)
      .Loops(5, LoopType::Incremental)
      .IgnoreTimeScale()
      .OnComplete([&] { ++completed; });
  world.Tick(10);
  EXPECT_EQ(value, 11.0f);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, IntTweensRoundHalfAwayFromZero) {
  std::vector<int> shown;
  Tween::To([] { return 0; },
            [&](int v) {
              if (shown.empty() || shown.back() != v) shown.push_back(v);
            },
            3, 1)
      .Ease(Ease::Linear)
      .Loops(2, LoopType::Yoyo);
  Run(40, 1.0f / 16);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 2, 1, 0}));

  std::vector<int> countdown;
  Tween::To([] { return 30; }, [&](int v) { countdown.push_back(v); }, 0, 30).Ease(Ease::Linear);
  Run(5);  // 0.125 … 0.625 s
  EXPECT_EQ(countdown, (std::vector<int>{30, 30, 30, 30, 29}));
  Run(8 * 30);
  EXPECT_EQ(countdown.back(), 0);
}

TEST_F(TweenTest, FromAndRotateAndPause) {
  // From: jumps to the given value at once and tweens back to the current one.
  float v = 5;
  Tween::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1).Ease(Ease::Linear).From();
  EXPECT_EQ(v, 1.0f);
  Run(4);
  EXPECT_FLOAT_EQ(v, 3.0f);

  // Rotate takes the short way round: 350° → 10° passes 0°, not 180°.
  GameObject* go = GameObject::Create("spinner");
  go->transform()->SetEulerAngles({0, 0, 350});
  Tween::Rotate(go->transform(), 10, 1).Ease(Ease::Linear);
  Run(4);
  float z = go->transform()->eulerAngles().z;
  EXPECT_NEAR(std::min(z, 360 - z), 0.0f, 1e-3f);
  Run(4);
  EXPECT_NEAR(go->transform()->eulerAngles().z, 10.0f, 1e-3f);

  // Pause holds the clock (delay included); Play resumes where it stopped.
  float w = 0;
  TweenHandle h = Tween::To([&] { return w; }, [&](float x) { w = x; }, 1.0f, 1)
                      .Ease(Ease::Linear)
                      .Delay(0.25f);
  Run(2);
  EXPECT_EQ(w, 0.0f);
  h.Pause();
  EXPECT_FALSE(h.IsPlaying());
  EXPECT_TRUE(h.IsActive());
  Run(20);
  EXPECT_EQ(w, 0.0f);
  h.Play();
  Run(2);
  EXPECT_FLOAT_EQ(w, 0.25f);
}

// ---- killing -----------------------------------------------------------------

TEST_F(TweenTest, KillAllStopsTweensAndDelayedCalls) {
  int calls = 0, sets = 0;
  TweenHandle a = Tween::DelayedCall(0.5f, [&] { ++calls; });
  Tween::DelayedCall(0.5f, [&] { ++calls; }).IgnoreTimeScale();
  Tween::To([] { return 0.0f; }, [&](float) { ++sets; }, 1.0f, 1);
  Run(1);
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(Tween::ActiveCount(), 3);
  Tween::KillAll();
  EXPECT_EQ(Tween::ActiveCount(), 0);
  EXPECT_FALSE(a.IsActive());
  Run(20);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(sets, 1);

  // From a callback in the middle of the pass (before a scene change): the
  // tweens after it in the pass and the ones the pass created die as well.
  Tween::DelayedCall(kDt, [&] {
    Tween::DelayedCall(kDt, [&] { ++calls; });
    Tween::KillAll();
  });
  Tween::To([] { return 0.0f; }, [&](float) { ++sets; }, 1.0f, 1);
  Run(10);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, ADestroyedTargetGetsNoMoreSetterCalls) {
  GameObject* go = GameObject::Create("target");
  auto* hook = go->AddComponent<TweenTestHook>();
  int sets = 0, completed = 0;
  Tween::To([] { return 0.0f; }, [&](float) { ++sets; }, 1.0f, 1).SetTarget(go).OnComplete([&] {
    ++completed;
  });
  Tween::Move(go->transform(), {5, 0, 0}, 1);
  TweenHandle onComponent =
      Tween::To([] { return 0.0f; }, [&](float) { ++sets; }, 1.0f, 1).SetTarget(hook);
  Run(2);
  EXPECT_EQ(sets, 4);
  EXPECT_GT(go->transform()->position().x, 0.0f);
  EXPECT_EQ(Tween::ActiveCount(), 3);

  // Destroyed in Update: still alive until the frame ends, but the tweens stop now.
  Handle<GameObject> gone = go;
  hook->onUpdate = [go] { Destroy(go); };
  Run(1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(sets, 4);
  EXPECT_FALSE(onComponent.IsActive());
  Run(10);
  EXPECT_EQ(sets, 4);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(Tween::ActiveCount(), 0);

  // A component target dies with the component alone.
  GameObject* keeper = GameObject::Create("keeper");
  auto* part = keeper->AddComponent<TweenTestHook>();
  Tween::To([] { return 0.0f; }, [&](float) { ++sets; }, 1.0f, 1).SetTarget(part);
  Tween::Move(keeper->transform(), {1, 0, 0}, 1);
  Run(1);
  EXPECT_EQ(sets, 5);
  Destroy(part);
  Run(3);  // marked for removal: no setter call even in the frame it goes
  EXPECT_EQ(sets, 5);
  EXPECT_EQ(Tween::ActiveCount(), 1);  // the move, bound to the object
  // Kill by object also takes its components' tweens; a Transform stands for its object.
  Tween::To([] { return 0.0f; }, [&](float) { ++sets; }, 1.0f, 1)
      .SetTarget(keeper->AddComponent<TweenTestHook>());
  EXPECT_EQ(Tween::Kill(keeper->transform()), 2);
  EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, CallbacksCanStartAndKillTweens) {
  // OnComplete starts the way back; it first moves on the next frame.
  float v = 0;
  int completed = 0;
  Tween::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.25f)
      .Ease(Ease::Linear)
      .OnComplete([&] {
        ++completed;
        Tween::To([&] { return v; }, [&](float x) { v = x; }, 0.0f, 0.25f).Ease(Ease::Linear);
      });
  Run(2);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(Tween::ActiveCount(), 1);
  Run(1);
  EXPECT_FLOAT_EQ(v, 0.5f);
  Run(1);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(Tween::ActiveCount(), 0);

  // OnUpdate killing its own tween: no more setter calls, no OnComplete.
  int sets = 0;
  TweenHandle self;
  self = Tween::To([] { return 0.0f; }, [&](float) { ++sets; }, 1.0f, 1)
             .OnUpdate([&] {
               if (sets == 2) self.Kill();
             })
             .OnComplete([&] { ++completed; });
  Run(10);
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(completed, 1);

  // OnComplete completing itself again does not fire twice.
  TweenHandle again;
  again = Tween::DelayedCall(kDt, [&] { again.Kill(true); }).OnComplete([&] { ++completed; });
  Run(2);
  EXPECT_EQ(completed, 2);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
  float v = 0;
  int completed = 0;
  TweenHandle h = Tween::To([&] { return v; }, [&](float x) { v = x; }, 4.0f, 1).OnComplete([&] {
    ++completed;
  });
  Run(2);
  EXPECT_GT(v, 0.0f);
  EXPECT_LT(v, 4.0f);
  h.Kill(true);
  EXPECT_EQ(v, 4.0f);
  EXPECT_EQ(completed, 1);
  h.Kill(true);
  Run(10);
  EXPECT_EQ(completed, 1);

  // Without complete it stays where it was, silently.
  TweenHandle plain =
      Tween::To([&] { return v; }, [&](float x) { v = x; }, 0.0f, 1).OnComplete([&] {
        ++completed;
      });
  Run(2);
  float held = v;
  plain.Kill();
  Run(10);
  EXPECT_EQ(v, held);
  EXPECT_EQ(completed, 1);

  // Before it started: the end of an even Yoyo is its start; a delayed call runs now.
  v = 2;
  Tween::To([&] { return v; }, [&](float x) { v = x; }, 9.0f, 1)
      .Loops(2, LoopType::Yoyo)
      .Delay(5)
      .Kill(true);
  EXPECT_EQ(v, 2.0f);
  int calls = 0;
  Tween::DelayedCall(60, [&] { ++calls; }).Kill(true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Tween::ActiveCount(), 0);
}

}  // namespace
QV_REGISTER_COMPONENT(TweenTestHook)
}  // namespace qv
