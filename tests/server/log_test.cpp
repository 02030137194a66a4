/*
 * Checks the server's logging helpers: tags that stand in for uids, the limit on repeated lines,
 * whole records from several threads, and filtering by level. Tests that write log lines create a
 * LogCapture first and read the lines back through it. The minimum level is shared by the whole
 * process, so the test that raises it to Error sets it to Debug before its checks; otherwise later
 * tests would lose their lines.
 */
#include "server/log.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace qv::server {
namespace {

TEST(ServerLog, UidTagIsStableShortAndHidesTheUid) {
  std::string uid = "q8Jf2mZ0aXv9LkPpR3tYwA";
  std::string tag = UidTag(uid);
  EXPECT_EQ(tag, UidTag(uid));
  EXPECT_EQ(tag.size(), 12u);
  EXPECT_EQ(tag.find(uid.substr(0, 6)), std::string::npos);
  std::set<std::string> tags;
  // Uids that differ only in their last digits must still get distinct tags.
  for (int i = 0; i < 1000; ++i) tags.insert(UidTag(uid + std::to_string(i)));
  EXPECT_EQ(tags.size(), 1000u);
}

TEST(ServerLog, LimitedLinesStopAfterABurstAndCountWhatTheySwallowed) {
  LogCapture capture;
  for (int i = 0; i < 50; ++i) QVS_LOG_LIMITED(Warning, "bad line " << i);
  auto entries = capture.Entries();
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.back().message, "bad line 9");

  // Two lines per millisecond: the third and fourth calls are refused and counted.
  LogLimiter limiter(2, std::chrono::milliseconds(1));
  std::uint64_t suppressed = 0;
  EXPECT_TRUE(limiter.Allow(suppressed));
  EXPECT_TRUE(limiter.Allow(suppressed));
  EXPECT_FALSE(limiter.Allow(suppressed));
  EXPECT_FALSE(limiter.Allow(suppressed));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool allowed = false;
  while (!allowed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    allowed = limiter.Allow(suppressed);
  }
  ASSERT_TRUE(allowed);
  // At least two, because refused polls in the loop above may add to the count.
  EXPECT_GE(suppressed, 2u);
}

TEST(ServerLog, RecordsFromManyThreadsArriveWhole) {
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) QVS_LOG_INFO("thread " << t << " line " << i);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.Entries().size(), 400u);
  EXPECT_TRUE(capture.Contains("thread 3 line 99"));
}

TEST(ServerLog, LevelsParseAndFilter) {
  LogLevel level{};
  EXPECT_TRUE(Log::ParseLevel("warning", level));
  EXPECT_EQ(level, LogLevel::Warning);
  EXPECT_FALSE(Log::ParseLevel("loud", level));
  LogCapture capture;
  Log::SetMinLevel(LogLevel::Error);
  QVS_LOG_WARN("quiet");
  QVS_LOG_ERROR("loud");
  Log::SetMinLevel(LogLevel::Debug);
  EXPECT_FALSE(capture.Contains("quiet"));
  EXPECT_TRUE(capture.Contains("loud"));
}

}  // namespace
}  // namespace qv::server
