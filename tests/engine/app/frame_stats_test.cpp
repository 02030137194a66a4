// The frame-time readout's arithmetic: a window closes once its frames add up to its
// length, with the mean, the nearest-rank 95th percentile and the worst frame.
#include "engine/app/frame_stats.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(FrameStats, AWindowSummarisesItsFramesThenStartsAgain) {
  FrameStats stats(1.0);
  // 40 frames of 20 ms, then 10 of 10 ms (0.1 s) and 2 of 50 ms: 1.0 s in all.
  for (int i = 0; i < 40; ++i) ASSERT_FALSE(stats.Add(0.020));
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(stats.Add(0.010));
  ASSERT_FALSE(stats.Add(0.050));
  EXPECT_EQ(stats.Partial().frames, 51);
  auto window = stats.Add(0.050);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->frames, 52);
  EXPECT_NEAR(window->seconds, 1.0, 1e-9);
  EXPECT_NEAR(window->meanMs, 1000.0 / 52, 1e-6);
  // Rank ceil(52 * 0.95) = 50 of the sorted times: the last 20 ms frame.
  EXPECT_NEAR(window->p95Ms, 20.0, 1e-6);
  EXPECT_NEAR(window->worstMs, 50.0, 1e-6);
  EXPECT_EQ(stats.Partial().frames, 0);

  // One slow frame in twenty is the 95th percentile.
  for (int i = 0; i < 19; ++i) stats.Add(0.016);
  window = stats.Add(0.984);
  ASSERT_TRUE(window);
  EXPECT_NEAR(window->p95Ms, 16.0, 1e-6);
  EXPECT_NEAR(window->worstMs, 984.0, 1e-6);
  EXPECT_NE(FrameStats::Describe(*window).find("p95 16.0 ms, worst 984.0 ms (20 frames)"),
            std::string::npos);
}

TEST(FrameWork, PercentilesOfTheLastFramesOnly) {
  FrameWork work;
  EXPECT_EQ(work.Summary().frames, 0);
  // An old slow stretch, then a full window of 1..N ms: only the window counts.
  const int n = int(FrameWork::kFrames);
  for (int i = 0; i < 100; ++i) work.Add(10000);
  for (int i = 1; i <= n; ++i) work.Add(i);
  FrameWork::Percentiles p = work.Summary();
  EXPECT_EQ(p.frames, n);
  EXPECT_DOUBLE_EQ(p.p50Ms, n / 2 + 1);
  EXPECT_DOUBLE_EQ(p.p95Ms, n * 95 / 100 + 1);
}

TEST(FrameWork, FramesThatLoadedStayOutOfTheSteadyFigures) {
  FrameWork work;
  for (int i = 0; i < 99; ++i) work.Add(1);
  work.Add(400, true);  // a scene built in this frame
  FrameWork::Percentiles steady = work.Summary(), loading = work.LoadingSummary();
  EXPECT_EQ(steady.frames, 99);
  EXPECT_DOUBLE_EQ(steady.p95Ms, 1);
  EXPECT_EQ(loading.frames, 1);
  EXPECT_DOUBLE_EQ(loading.p95Ms, 400);
  work.Reset();
  EXPECT_EQ(work.Summary().frames, 0);
  EXPECT_EQ(work.LoadingSummary().frames, 0);
}

}  // namespace
}  // namespace qv
