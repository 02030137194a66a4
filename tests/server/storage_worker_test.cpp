/*
 * Checks that storage jobs run in submission order, that their failures are contained, and that
 * results come back through an executor. A test hands Submit a job taking the Storage and a
 * completion, which receives an optional value, or a bool when the job returns nothing.
 * Completions wait in the fixture's io_context until the test calls io.run(), so they run on the
 * test's own thread and can fill its locals without a lock. Writes are checked separately, by
 * opening the same database a second time.
 */
#include "server/storage/storage_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/log.h"

namespace qv::server {
namespace {

class StorageWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests running in parallel from sharing a database.
    dir = std::filesystem::temp_directory_path() /
          ("qv_worker_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    spec = "sqlite:" + (dir / "quivra.db").string();
  }
  // The test body has returned by now, so its local workers are destroyed before their directory
  // is deleted.
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::string spec;
  boost::asio::io_context io;
};

TEST_F(StorageWorkerTest, DestroyingTheWorkerRunsEveryQueuedJobInOrder) {
  constexpr int kJobs = 200;
  std::vector<std::int64_t> bests;
  {
    StorageWorker worker(OpenStorage(spec));
    worker.Submit([](Storage& s) { return s.CreateIdentity("player").nickname; }, io.get_executor(),
                  [](std::optional<std::string> name) { ASSERT_TRUE(name); });
    for (int i = 1; i <= kJobs; ++i) {
      // Scores rise from 1 to 200, so job i returns i as the new best. A failed job would record
      // -1, which matches no expected entry.
      worker.Submit(
          [i](Storage& s) { return s.PostBestScore("player", i); }, io.get_executor(),
          [&bests](std::optional<std::int64_t> best) { bests.push_back(best.value_or(-1)); });
    }
  }  // no io.run() yet: the results wait on the executor, the writes are done
  EXPECT_EQ(OpenStorage(spec)->ScoreRankOf("player")->score, kJobs);
  io.run();
  ASSERT_EQ(bests.size(), std::size_t(kJobs));
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(bests[i], i + 1);
}

TEST_F(StorageWorkerTest, AThrowingJobIsLoggedAndReportedAsFailure) {
  LogCapture capture;
  // The outer optional tells whether the job succeeded, the inner one whether the identity exists.
  // Starting with only the outer one set means the final assertion fails if the completion never
  // runs.
  std::optional<std::optional<Identity>> found{std::in_place};
  std::optional<bool> voidRan, voidFailed, scoreOk;
  // Starts at 0 rather than empty, so ending up empty proves that the failure was delivered.
  std::optional<std::int64_t> unknownScore{0};
  {
    StorageWorker worker(OpenStorage(spec));
    worker.Submit([](Storage& s) { return s.PostBestScore("nobody", 5); }, io.get_executor(),
                  [&](std::optional<std::int64_t> r) { unknownScore = r; });
    worker.Submit([](Storage&) { throw std::runtime_error("disk on fire"); }, io.get_executor(),
                  [&](bool ok) { voidFailed = ok; });
    // An int is not a std::exception, so a handler for that type alone would let it escape.
    worker.Submit([](Storage&) { throw 42; }, io.get_executor(), [&](bool ok) { scoreOk = ok; });
    // The worker carries on after failures.
    worker.Submit([](Storage& s) { s.CreateIdentity("after"); }, io.get_executor(),
                  [&](bool ok) { voidRan = ok; });
    worker.Submit([](Storage& s) { return s.FindIdentity("after"); }, io.get_executor(),
                  [&](std::optional<std::optional<Identity>> r) { found = std::move(r); });
    worker.Stop();
    worker.Stop();  // a second stop is harmless
  }
  io.run();
  EXPECT_FALSE(unknownScore);
  EXPECT_EQ(voidFailed, false);
  EXPECT_EQ(scoreOk, false);
  EXPECT_EQ(voidRan, true);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->uid, "after");
  EXPECT_TRUE(capture.Contains("disk on fire", LogLevel::Error));
  EXPECT_TRUE(capture.Contains("unknown identity", LogLevel::Error));
}

TEST_F(StorageWorkerTest, AJobSubmittedAfterStopStillRuns) {
  StorageWorker worker(OpenStorage(spec));
  worker.Stop();
  // Empty until the completion runs, so a lost completion fails the comparison with true just as a
  // failed job does.
  std::optional<bool> ran;
  worker.Submit([](Storage& s) { s.RecordShare(1, 1, 1); }, io.get_executor(),
                [&](bool ok) { ran = ok; });
  io.run();
  EXPECT_EQ(ran, true);
  EXPECT_TRUE(OpenStorage(spec)->HasShared(1, 1, 1));
}

TEST_F(StorageWorkerTest, InlineJobsHaveRunWhenSubmitReturnsAndReportThroughTheExecutor) {
  StorageWorker worker(OpenStorage(spec), StorageWorker::Jobs::Inline);
  std::vector<std::string> order;
  worker.Submit([](Storage& s) { return s.CreateIdentity("player").uid; }, io.get_executor(),
                [&](std::optional<std::string> uid) { order.push_back(uid.value_or("failed")); });
  worker.Submit([](Storage&) { throw std::runtime_error("disk on fire"); }, io.get_executor(),
                [&](bool ok) { order.push_back(ok ? "ran" : "threw"); });
  // Written already, read through a second connection; the results wait for the executor.
  EXPECT_TRUE(OpenStorage(spec)->FindIdentity("player"));
  EXPECT_TRUE(order.empty());
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"player", "threw"}));
}

}  // namespace
}  // namespace qv::server
