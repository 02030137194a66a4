/*
 * Exercises a storage worker against a real SQLite file: the order in which queued jobs and score
 * posts run, the refusals at full queues, and what happens on stop, on exceptions and in inline
 * mode. Ordering tests wrap the backend in a gate that blocks the worker in its first call, so the
 * test can queue a known backlog before opening it. Results come back through an io_context that
 * the tests run themselves, so callbacks append to plain vectors on the test thread. Final state
 * is read through a second storage opened on the same file.
 */
#include "server/storage/storage_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/log.h"

namespace qv::server {
namespace {

// A real backend behind a gate: calls wait until the test opens it, and are
// recorded in the order they ran.
class GatedStorage : public Storage {
 public:
  explicit GatedStorage(std::unique_ptr<Storage> inner) : inner(std::move(inner)) {}

  // The gate opens for good, as nothing sets the flag back. A test must queue its whole backlog
  // before calling this.
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  /// Waits until a call is held at the closed gate.
  void AwaitHeld() {
    std::unique_lock lock(mutex);
    // Looks at the record, not at a waiting thread. That suffices because Enter records and starts
    // waiting under one hold of the mutex. Once a call has been recorded this returns at once, so
    // it is useful for the first call alone.
    changed.wait(lock, [this] { return !calls.empty(); });
  }
  // Returns a copy made under the lock, since the worker thread may still be appending.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }

  // The comma operator finishes Enter before the backend is touched, so a held call has not yet
  // read or written anything. The other overrides follow the same pattern.
  void Migrate() override { Enter("Migrate"), inner->Migrate(); }
  Identity CreateIdentity(const std::string& uid) override {
    return Enter("CreateIdentity"), inner->CreateIdentity(uid);
  }
  // The uid goes into the record so that a test can tell one look-up from another.
  std::optional<Identity> FindIdentity(const std::string& uid) override {
    return Enter("FindIdentity " + uid), inner->FindIdentity(uid);
  }
  RenameResult Rename(const std::string& uid, const std::string& nickname) override {
    return Enter("Rename"), inner->Rename(uid, nickname);
  }
  std::int64_t PostBestScore(const std::string& uid, std::int64_t score) override {
    return Enter("PostBestScore"), inner->PostBestScore(uid, score);
  }
  // Records the whole group in the order it was handed over, for example "PostBestScores a=30
  // b=5", which shows both how posts were grouped and which score survived.
  std::vector<std::optional<std::int64_t>> PostBestScores(const std::vector<ScorePost>& posts) override {
    std::string what = "PostBestScores";
    for (const auto& p : posts) what += " " + p.uid + "=" + std::to_string(p.score);
    return Enter(what), inner->PostBestScores(posts);
  }
  std::vector<ScoreEntry> ScoreRanking(int n) override { return Enter("ScoreRanking"), inner->ScoreRanking(n); }
  std::optional<ScoreEntry> ScoreRankOf(const std::string& uid) override {
    return Enter("ScoreRankOf"), inner->ScoreRankOf(uid);
  }
  bool RecordDuel(const DuelRecord& record) override { return Enter("RecordDuel"), inner->RecordDuel(record); }
  std::vector<PkEntry> PkRanking(int n) override { return Enter("PkRanking"), inner->PkRanking(n); }
  std::optional<PkEntry> PkRankOf(const std::string& uid) override { return Enter("PkRankOf"), inner->PkRankOf(uid); }
  bool HasShared(std::int64_t userId, int shareType, std::int64_t day) override {
    return Enter("HasShared"), inner->HasShared(userId, shareType, day);
  }
  bool RecordShare(std::int64_t userId, int shareType, std::int64_t day) override {
    return Enter("RecordShare"), inner->RecordShare(userId, shareType, day);
  }
  std::vector<std::string> FindIdentityKeys(const std::string& nicknameOrTag) override {
    return Enter("FindIdentityKeys"), inner->FindIdentityKeys(nicknameOrTag);
  }
  std::optional<IdentityFigures> Figures(const std::string& uidHash) override {
    return Enter("Figures"), inner->Figures(uidHash);
  }
  void ForEachIdentity(const std::function<void(const IdentityFigures&)>& visit) override {
    Enter("ForEachIdentity"), inner->ForEachIdentity(visit);
  }
  StorageStats Stats() override { return Enter("Stats"), inner->Stats(); }
  bool Ban(const std::string& uidHash, const std::string& reason) override {
    return Enter("Ban"), inner->Ban(uidHash, reason);
  }
  bool Unban(const std::string& uidHash) override { return Enter("Unban"), inner->Unban(uidHash); }
  RenameResult OperatorRename(const std::string& uidHash, const std::string& nickname) override {
    return Enter("OperatorRename"), inner->OperatorRename(uidHash, nickname);
  }
  void ResetScores(const std::string& uidHash) override {
    Enter("ResetScores"), inner->ResetScores(uidHash);
  }
  bool IsBanned(const std::string& uid) override { return Enter("IsBanned"), inner->IsBanned(uid); }
  std::vector<std::string> BannedKeys() override {
    return Enter("BannedKeys"), inner->BannedKeys();
  }

 private:
  // Records first and waits second: AwaitHeld depends on seeing the call while the gate is still
  // shut. With the gate open the wait falls through and only the record remains.
  void Enter(std::string what) {
    std::unique_lock lock(mutex);
    calls.push_back(std::move(what));
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }

  std::unique_ptr<Storage> inner;
  std::mutex mutex;
  // Shared by two different waits, for a first call and for the opening, hence notify_all on both
  // sides.
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> calls;
};

class StorageWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps parallel runs and neighbouring tests out of each other's
    // database.
    dir = std::filesystem::temp_directory_path() /
          ("qv_worker_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // A file rather than an in-memory database, so that a second OpenStorage sees what the worker
    // wrote.
    spec = "sqlite:" + (dir / "quivra.db").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  /// A worker over a gated backend whose first job, a look-up of "first", is held at the gate.
  std::unique_ptr<StorageWorker> HeldWorker(StorageLimits limits, std::vector<std::string> uids) {
    auto real = OpenStorage(spec);
    // Identities are created before the backend is wrapped, so these calls neither block at the
    // gate nor show up in the record.
    for (const auto& uid : uids) real->CreateIdentity(uid);
    auto backend = std::make_unique<GatedStorage>(std::move(real));
    // Taken before the move, because the worker owns the backend afterwards. The pointer is valid
    // only as long as the returned worker lives.
    gate = backend.get();
    auto worker = std::make_unique<StorageWorker>(std::move(backend), StorageWorker::Jobs::OwnThread, limits);
    worker->Submit([](Storage& s) { return s.FindIdentity("first"); }, io.get_executor(), [](auto) {});
    // Without this wait the worker might not have started on "first" when the test queues more,
    // and a login could overtake it.
    gate->AwaitHeld();
    return worker;
  }

  std::filesystem::path dir;
  std::string spec;
  // Nothing runs here until a test calls run(). As a fixture member it outlives the workers, which
  // are locals of the tests.
  boost::asio::io_context io;
  GatedStorage* gate = nullptr;
};

TEST_F(StorageWorkerTest, LoginsGoFirstThenJobsTakeTurnsWithGroupsOfCoalescedScores) {
  StorageLimits limits;
  // Counts identities, not posts: the three posts of "a" fill one place, so "a" and "b" form the
  // first group and "c" and "nobody" the second.
  limits.scoreGroup = 2;
  auto worker = HeldWorker(limits, {"a", "b", "c", "login"});
  std::vector<std::string> acks;
  auto post = [&](const std::string& uid, std::int64_t score) {
    worker->PostBestScore(uid, score, io.get_executor(), [&acks, uid, score](bool durable) {
      acks.push_back(uid + "=" + std::to_string(score) + (durable ? " ok" : " refused"));
    });
  };
  // However many posts "a" makes while it waits, only its highest is written, once.
  post("a", 10);
  post("a", 30);
  post("a", 20);
  post("b", 5);
  worker->Submit([](Storage& s) { return s.ScoreRanking(3); }, io.get_executor(), [](auto) {});
  post("c", 7);
  // This identity was never created, so its post is refused while "c" in the same group still
  // succeeds.
  post("nobody", 9);
  worker->Submit([](Storage& s) { return s.HasShared(1, 1, 1); }, io.get_executor(), [](auto) {});
  worker->Submit([](Storage& s) { return s.FindIdentity("login"); }, io.get_executor(), [](auto) {},
                 StorageWorker::Lane::Login);
  gate->Open();
  // Returns once the backlog has run, so the record is complete when it is read below.
  worker->Stop();
  EXPECT_EQ(gate->Calls(), (std::vector<std::string>{
                               "FindIdentity first",
                               "FindIdentity login",
                               "PostBestScores a=30 b=5",
                               "ScoreRanking",
                               "PostBestScores c=7 nobody=9",
                               "HasShared",
                           }));
  io.run();
  // Each post gets its own answer, even 10 and 20, which were never written because 30 covered
  // them.
  EXPECT_EQ(acks, (std::vector<std::string>{"a=10 ok", "a=30 ok", "a=20 ok", "b=5 ok", "c=7 ok",
                                            "nobody=9 refused"}));
  EXPECT_EQ(OpenStorage(spec)->ScoreRankOf("a")->score, 30);
}

TEST_F(StorageWorkerTest, AFullLaneRefusesAtOnceInsteadOfQueueing) {
  StorageLimits limits;
  limits.maxQueuedJobs = 1;
  limits.maxQueuedLogins = 1;
  // Counts posts, not identities: 10 and 20 for "a" use up both places although they end in one
  // write.
  limits.maxPendingScorePosts = 2;
  auto worker = HeldWorker(limits, {"a", "b"});
  std::vector<std::string> outcomes;
  auto job = [&](const std::string& name, StorageWorker::Lane lane,
                 StorageWorker::WhenFull whenFull = StorageWorker::WhenFull::Refuse) {
    worker->Submit([](Storage& s) { return s.FindIdentity("a").has_value(); }, io.get_executor(),
                   [&outcomes, name](std::optional<bool> r) { outcomes.push_back(name + (r ? " ran" : " refused")); },
                   lane, whenFull);
  };
  auto post = [&](const std::string& uid, std::int64_t score) {
    worker->PostBestScore(uid, score, io.get_executor(), [&outcomes, uid, score](bool durable) {
      outcomes.push_back(uid + "=" + std::to_string(score) + (durable ? " ok" : " refused"));
    });
  };
  job("job", StorageWorker::Lane::Normal);
  job("job over the cap", StorageWorker::Lane::Normal);
  // The one normal place is already taken, but WhenFull::Queue lets this job in regardless of the
  // cap.
  job("duel record", StorageWorker::Lane::Normal, StorageWorker::WhenFull::Queue);
  job("login", StorageWorker::Lane::Login);
  job("login over the cap", StorageWorker::Lane::Login);
  post("a", 10);
  post("a", 20);
  post("b", 5);  // the third waiting post, though of another identity
  // The refusals are answered while the backend is still held.
  io.run();
  // run() leaves the context stopped when it runs out of work. Without a restart the second run()
  // below would return at once and deliver nothing.
  io.restart();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"job over the cap refused", "login over the cap refused",
                                                "b=5 refused"}));
  outcomes.clear();
  gate->Open();
  worker->Stop();
  io.run();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"login ran", "a=10 ok", "a=20 ok", "job ran", "duel record ran"}));
  auto storage = OpenStorage(spec);
  EXPECT_EQ(storage->ScoreRankOf("a")->score, 20);
  // The refused post left no trace, so "b" has no rank.
  EXPECT_FALSE(storage->ScoreRankOf("b"));
}

TEST_F(StorageWorkerTest, DestroyingTheWorkerRunsEveryQueuedJobInOrder) {
  constexpr int kJobs = 200;
  // Declared outside the block because the callbacks fill it after the worker is gone.
  std::vector<std::int64_t> bests;
  {
    StorageWorker worker(OpenStorage(spec));
    // Has to run before the scores, which need an existing identity.
    worker.Submit([](Storage& s) { return s.CreateIdentity("player").nickname; }, io.get_executor(),
                  [](std::optional<std::string> name) { ASSERT_TRUE(name); });
    for (int i = 1; i <= kJobs; ++i) {
      worker.Submit(
          [i](Storage& s) { return s.PostBestScore("player", i); }, io.get_executor(),
          [&bests](std::optional<std::int64_t> best) { bests.push_back(best.value_or(-1)); });
    }
  }  // no io.run() yet: the results wait on the executor, the writes are done
  EXPECT_EQ(OpenStorage(spec)->ScoreRankOf("player")->score, kJobs);
  io.run();
  ASSERT_EQ(bests.size(), std::size_t(kJobs));
  // Scores rise by one, so each job must report its own score as the best. Had 5 run before 4, the
  // job for 4 would have reported 5.
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(bests[i], i + 1);
}

TEST_F(StorageWorkerTest, AThrowingJobIsLoggedAndReportedAsFailure) {
  LogCapture capture;
  // The outer optional tells whether the job ran, the inner whether the identity exists. It starts
  // as "ran, found nothing", so the check below passes only if the callback replaced it.
  std::optional<std::optional<Identity>> found{std::in_place};
  std::optional<bool> voidRan, voidFailed, scoreOk;
  // Starts with a value, so that finding it empty proves the callback ran and reported failure.
  std::optional<std::int64_t> unknownScore{0};
  {
    StorageWorker worker(OpenStorage(spec));
    worker.Submit([](Storage& s) { return s.PostBestScore("nobody", 5); }, io.get_executor(),
                  [&](std::optional<std::int64_t> r) { unknownScore = r; });
    worker.Submit([](Storage&) { throw std::runtime_error("disk on fire"); }, io.get_executor(),
                  [&](bool ok) { voidFailed = ok; });
    // Not derived from std::exception, so a handler for that type alone would miss it.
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
  // Must be an ASSERT, as the next line dereferences both levels.
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->uid, "after");
  EXPECT_TRUE(capture.Contains("disk on fire", LogLevel::Error));
  EXPECT_TRUE(capture.Contains("unknown identity", LogLevel::Error));
}

TEST_F(StorageWorkerTest, AJobSubmittedAfterStopStillRuns) {
  StorageWorker worker(OpenStorage(spec));
  worker.Stop();
  std::optional<bool> ran;
  // The braces drop RecordShare's result, which makes this a void job whose callback receives a
  // bool for success.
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
  // The exception must not escape Submit on the calling thread. It arrives as false in the
  // callback instead.
  worker.Submit([](Storage&) { throw std::runtime_error("disk on fire"); }, io.get_executor(),
                [&](bool ok) { order.push_back(ok ? "ran" : "threw"); });
  // Written already, read through a second connection; the results wait for the executor.
  EXPECT_TRUE(OpenStorage(spec)->FindIdentity("player"));
  // Even inline, callbacks are posted to the executor and not called from within Submit.
  EXPECT_TRUE(order.empty());
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"player", "threw"}));
}

}  // namespace
}  // namespace qv::server
