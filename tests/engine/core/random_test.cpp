#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace qv {
namespace {

// A mixed run of every kind of draw, so a change in any mapping shows.
std::vector<double> Draws(int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(Random::Value());
    out.push_back(Random::Range(-20.0f, 0.0f));
    out.push_back(Random::RangeIntExclusive(100000, 999999));
    out.push_back(Random::RangeIntInclusive(2, 7));
  }
  return out;
}

TEST(RandomTest, SameSeedReplaysTheSameSequence) {
  Random::Seed(20261223);
  auto first = Draws(50);
  Random::Seed(20261223);
  EXPECT_EQ(Draws(50), first);
  Random::Seed(20261224);
  EXPECT_NE(Draws(50), first);
}

TEST(RandomTest, SequenceForASeedIsFixedAcrossBuilds) {
  // Recorded headless runs replay only while these stay the same: the raw engine is the
  // standard's mt19937_64 and the mapping is ours. The values were checked against a separate
  // model of both, not just copied from a run.
  Random::Seed(1);
  std::vector<int> ints;
  ints.reserve(6);
  for (int i = 0; i < 6; ++i) ints.push_back(Random::RangeIntExclusive(0, 1000));
  EXPECT_EQ(ints, (std::vector<int>{528, 462, 930, 246, 384, 409}));
  Random::Seed(1);
  EXPECT_FLOAT_EQ(Random::Range(3.0f, 10.0f), 3.9371364f);
}

TEST(RandomTest, InclusiveAndExclusiveRangesReachExactlyTheirEnds) {
  struct Case {
    int a, b;
  };
  Random::Seed(7);
  for (Case c : {Case{0, 3}, Case{-2, 1}, Case{10, 11}}) {
    SCOPED_TRACE(testing::Message() << "[" << c.a << ", " << c.b << "]");
    std::set<int> inclusive, exclusive;
    for (int i = 0; i < 2000; ++i) {
      inclusive.insert(Random::RangeIntInclusive(c.a, c.b));
      exclusive.insert(Random::RangeIntExclusive(c.a, c.b));
    }
    std::set<int> all, allButLast;
    for (int v = c.a; v <= c.b; ++v) all.insert(v);
    for (int v = c.a; v < c.b; ++v) allButLast.insert(v);
    EXPECT_EQ(inclusive, all);
    EXPECT_EQ(exclusive, allButLast);
  }
  // The widest ranges neither overflow nor leave their bounds.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LT(Random::RangeIntExclusive(INT_MIN, INT_MAX), INT_MAX);
    Random::RangeIntInclusive(INT_MIN, INT_MAX);
  }
}

TEST(RandomTest, FloatsStayInTheirClosedRange) {
  Random::Seed(3);
  float lo = 1, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    float v = Random::Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    float r = Random::Range(100.0f, 400.0f);
    ASSERT_GE(r, 100.0f);
    ASSERT_LE(r, 400.0f);
    float tiny = Random::Range(0.1f, 0.1000001f);
    ASSERT_GE(tiny, 0.1f);
    ASSERT_LE(tiny, 0.1000001f);
  }
  EXPECT_LT(lo, 0.001f);  // spread over the whole interval, not a corner of it
  EXPECT_GT(hi, 0.999f);
}

TEST(RandomTest, IntegersAreUniform) {
  // Fixed seed: deterministic. The band is ±6 standard deviations of a fair die.
  Random::Seed(11);
  int counts[6] = {};
  for (int i = 0; i < 60000; ++i) ++counts[Random::RangeIntInclusive(1, 6) - 1];
  for (int c : counts) {
    EXPECT_GT(c, 10000 - 550);
    EXPECT_LT(c, 10000 + 550);
  }
}

TEST(RandomTest, DegenerateRangesReturnTheirStartWithoutDrawing) {
  Random::Seed(5);
  auto expected = Draws(3);
  Random::Seed(5);
  EXPECT_EQ(Random::RangeIntExclusive(5, 5), 5);
  EXPECT_EQ(Random::RangeIntExclusive(5, 3), 5);
  EXPECT_EQ(Random::RangeIntInclusive(5, 3), 5);
  EXPECT_EQ(Random::RangeIntInclusive(5, 5), 5);
  EXPECT_EQ(Random::Range(2.5f, 2.5f), 2.5f);
  EXPECT_EQ(Random::Range(2.5f, -1.0f), 2.5f);
  EXPECT_EQ(Draws(3), expected);  // the stream did not move
}

}  // namespace
}  // namespace qv
