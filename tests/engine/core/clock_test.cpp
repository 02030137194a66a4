/*
 * Checks a clock that can be pinned to a local date and time, run on from there or be frozen, and
 * the date arithmetic of LocalDateTime. Clock keeps static state, so the fixture feeds it a fake
 * count of elapsed seconds and undoes that after each test. A pinned, running clock reads the
 * pinned point plus the seconds elapsed since. Weekdays count from Sunday as 0.
 */
#include "engine/core/clock.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace qv {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback reads a member of this fixture, so TearDown has to remove it before the fixture
    // is destroyed.
    Clock::SetElapsedSourceForTesting([this] { return elapsed; });
  }
  void TearDown() override {
    Clock::Reset();
    Clock::SetElapsedSourceForTesting({});
  }
  // Starts away from 0, so a clock that added the raw count instead of the difference would read
  // wrong.
  double elapsed = 1000.0;
};

void ExpectReads(const LocalDateTime& d, int y, int mo, int day, int h, int mi, int s, int dow) {
  EXPECT_EQ(d.ToIsoString(), LocalDateTime::Make(y, mo, day, h, mi, s)->ToIsoString());
  EXPECT_EQ(d.dayOfWeek, dow) << d.ToIsoString();
}

TEST_F(ClockTest, PinnedClockRunsOnFromThePinnedPointUnlessFrozen) {
  EXPECT_FALSE(Clock::IsPinned());
  ASSERT_TRUE(Clock::SetFromString("2026-12-23T10:00:00"));
  ExpectReads(Clock::Now(), 2026, 12, 23, 10, 0, 0, 3);  // a Wednesday

  // 61 whole seconds after 10:00:00 is 10:01:01; the 0.7 is dropped, not rounded up.
  elapsed += 61.7;  // whole seconds only
  ExpectReads(Clock::Now(), 2026, 12, 23, 10, 1, 1, 3);

  // Over midnight and the new year.
  ASSERT_TRUE(Clock::Set(2026, 12, 31, 23, 59, 58));
  elapsed += 2.0;
  ExpectReads(Clock::Now(), 2027, 1, 1, 0, 0, 0, 5);

  Clock::Freeze(true);
  elapsed += 3600.0;
  ExpectReads(Clock::Now(), 2027, 1, 1, 0, 0, 0, 5);
  ASSERT_TRUE(Clock::Set(2024, 2, 29, 12, 0, 0));  // setting while frozen stays frozen
  elapsed += 10.0;
  ExpectReads(Clock::Now(), 2024, 2, 29, 12, 0, 0, 4);

  // The clock runs on from its frozen reading: the 10 s that passed meanwhile are not caught up,
  // and only the 5 s after this call count.
  Clock::Freeze(false);
  elapsed += 5.0;
  ExpectReads(Clock::Now(), 2024, 2, 29, 12, 0, 5, 4);

  Clock::Reset();
  EXPECT_FALSE(Clock::IsPinned());
}

TEST_F(ClockTest, FreezingTheSystemClockPinsItsCurrentReading) {
  Clock::Freeze(true);
  EXPECT_TRUE(Clock::IsPinned());
  LocalDateTime at = Clock::Now();
  elapsed += 7200.0;
  EXPECT_EQ(Clock::Now(), at);
}

TEST_F(ClockTest, BadSettingsAreRefusedAndLeaveTheClockAlone) {
  ASSERT_TRUE(Clock::SetFromString("2026-12-23T10:00:00"));
  Clock::Freeze(true);
  LogCapture capture;
  // The refusals include month 13, 29 February in a common year, hour 24, a two-digit year, a time
  // without minutes and a trailing zone letter.
  for (const char* text : {"2026-13-01", "2025-02-29", "2026-04-31", "2026-12-23T24:00:00",
                           "2026-12-23T10:00:60", "26-12-23", "2026-12-23T10", "2026/12/23", "",
                           "2026-12-23T10:00:00Z", "2026-12-2a", "0000-01-01"}) {
    EXPECT_FALSE(Clock::SetFromString(text)) << text;
  }
  EXPECT_FALSE(Clock::Set(2026, 2, 30));
  EXPECT_TRUE(capture.Contains("2026-12-2a", LogLevel::Error));
  ExpectReads(Clock::Now(), 2026, 12, 23, 10, 0, 0, 3);

  struct Case {
    const char* text;
    const char* iso;
  };
  // A missing time means midnight, missing seconds mean 0, and a space may stand in for the T.
  for (Case c :
       {Case{"2026-12-23", "2026-12-23T00:00:00"}, Case{"2026-12-23 10:05", "2026-12-23T10:05:00"},
        Case{"2024-02-29T23:59:59", "2024-02-29T23:59:59"}}) {
    ASSERT_TRUE(Clock::SetFromString(c.text)) << c.text;
    EXPECT_EQ(Clock::Now().ToIsoString(), c.iso);
  }
}

TEST_F(ClockTest, FormatsCaptureStampsWithZeroPadding) {
  // Padded fields with the year first make such stamps sort as text in time order.
  EXPECT_EQ(Clock::FormatStamp(*LocalDateTime::Make(2026, 1, 2, 3, 4, 5)), "2026-01-02-03-04-05");
  EXPECT_EQ(Clock::FormatStamp(*LocalDateTime::Make(2026, 12, 23, 23, 59, 59)),
            "2026-12-23-23-59-59");
}

TEST(LocalDateTimeTest, DateArithmeticForWeeks) {
  // A Sunday goes back 6 days to its week's Monday.
  auto sunday = *LocalDateTime::Make(2026, 12, 27, 18, 30, 0);
  EXPECT_EQ(sunday.dayOfWeek, 0);
  // Date() drops the 18:30 first, so going back six days lands on midnight.
  auto monday = sunday.Date().AddDays(-6);
  EXPECT_EQ(monday.ToIsoString(), "2026-12-21T00:00:00");
  EXPECT_EQ(monday.dayOfWeek, 1);
  EXPECT_TRUE(monday.SameDay(*LocalDateTime::Make(2026, 12, 21, 23, 59, 59)));
  EXPECT_FALSE(monday.SameDay(sunday));

  EXPECT_EQ(LocalDateTime::Make(2024, 3, 1)->AddDays(-1).ToIsoString(), "2024-02-29T00:00:00");
  EXPECT_EQ(LocalDateTime::Make(2026, 12, 31)->AddDays(1).ToIsoString(), "2027-01-01T00:00:00");
  // Before 1970 the seconds are negative and must still floor to the right day.
  auto before = LocalDateTime::Make(1970, 1, 1)->AddSeconds(-1);
  // Second -1 belongs to day -1. Division that truncates toward zero would give day 0 and read
  // 1970-01-01.
  EXPECT_EQ(before.ToIsoString(), "1969-12-31T23:59:59");
  EXPECT_EQ(before.dayOfWeek, 3);
  EXPECT_EQ(before.Date().ToIsoString(), "1969-12-31T00:00:00");
  EXPECT_EQ(LocalDateTime::FromCivilSeconds(before.CivilSeconds()), before);
}

}  // namespace
}  // namespace qv
