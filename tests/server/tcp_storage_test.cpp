// Best scores under a flood, over real sockets: each connection's cap, posts
// coalesced while the disk is busy, a full queue refusing, and no acknowledged
// post lost when the server is killed.
#include <signal.h>
#include <sqlite3.h>

#include <map>
#include <thread>

#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

class TcpStorageTest : public TcpServerTest {
 protected:
  static void Post(LineClient& c, std::int64_t score) { c.Send(pr::BestScoreRequest{c.Uid(), score}); }
  /// A login on a logged-in connection is answered at once: its reply shows that the
  /// server has handled every line sent before it.
  static void Probe(LineClient& c) { c.Send(pr::LoginRequest{c.Uid()}); }

  /// The "state" of each best-score reply, up to the probe's login reply.
  static std::vector<int> StatesUntilProbe(LineClient& c) {
    std::vector<int> states;
    while (auto msg = c.Read()) {
      if (pr::MsgIdOf(*msg) == pr::MsgId::Login) return states;
      if (pr::MsgIdOf(*msg) == pr::MsgId::BestScore) states.push_back((*msg)["state"].get<int>());
    }
    ADD_FAILURE() << "no reply to the probe";
    return states;
  }

  /// The next `n` best-score replies' states.
  static std::vector<int> States(LineClient& c, std::size_t n) {
    std::vector<int> states;
    while (states.size() < n) {
      auto msg = c.ReadUntil(pr::MsgId::BestScore);
      if (!msg) break;
      states.push_back((*msg)["state"].get<int>());
    }
    return states;
  }

  static int Count(const std::vector<int>& states, int state) {
    return static_cast<int>(std::count(states.begin(), states.end(), state));
  }
};

// Holds the SQLite write lock of the server's database, as a slow disk would:
// the server's writes wait, its plain reads go on.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLock() { Release(); }
  void Release() {
    if (!db) return;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    db = nullptr;
  }

 private:
  sqlite3* db = nullptr;
};

std::int64_t ScoreWrites(const std::string& dbPath) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM counters WHERE name = 'score_order'", -1, &st, nullptr);
    if (st && sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

TEST_F(TcpStorageTest, EachConnectionHasItsOwnCapOnBestScorePosts) {
  StartServer({{"scorePostBurst", 3}, {"scorePostsPerSecond", 0.001}});
  auto flood = LoggedIn();
  auto player = LoggedIn();
  for (int score = 1; score <= 20; ++score) Post(*flood, score);
  auto states = States(*flood, 20);
  EXPECT_EQ(Count(states, 0), 3);
  EXPECT_EQ(Count(states, 1), 17);
  // The flood used its own allowance, not the other player's.
  Post(*player, 100);
  EXPECT_EQ(States(*player, 1), std::vector<int>{0});
  auto storage = StopAndOpenStorage();
  EXPECT_EQ(storage->ScoreRankOf(flood->Uid())->score, 3);  // the first three were kept
  EXPECT_EQ(storage->ScoreRankOf(player->Uid())->score, 100);
}

// While the disk is held, one identity's posts pile up as one write; when the waiting
// posts reach the cap, more are refused at once; every acknowledgement comes only
// after a best at least as high is written.
TEST_F(TcpStorageTest, PostsWaitingOnABusyDiskAreCoalescedAndRefusedWhenFull) {
  StartServer({{"scorePostBurst", 100}}, {}, {}, {{"storage", {{"maxPendingScorePosts", 30}}}});
  auto flood = LoggedIn();
  auto player = LoggedIn();
  auto late = LoggedIn();
  const std::string uid = flood->Uid();
  WriteLock lock(server->dbPath());

  for (int score = 1; score <= 25; ++score) Post(*flood, score);
  Probe(*flood);
  EXPECT_TRUE(StatesUntilProbe(*flood).empty()) << "acknowledged while nothing could be written";
  Post(*player, 1000);
  Probe(*player);
  EXPECT_TRUE(StatesUntilProbe(*player).empty());
  for (int score = 1; score <= 6; ++score) Post(*late, score);
  // 26 waiting: the late connection's first four fit under 30, its last two are
  // refused now, while nothing can be written.
  EXPECT_EQ(States(*late, 2), (std::vector<int>{1, 1}));
  // A login is still answered once the disk is free again.
  auto again = Client();
  again->Send(pr::LoginRequest{uid});

  lock.Release();
  EXPECT_EQ(States(*flood, 25), std::vector<int>(25, 0));
  EXPECT_EQ(States(*player, 1), std::vector<int>{0});
  EXPECT_EQ(States(*late, 4), std::vector<int>(4, 0));
  auto login = again->ReadUntil(pr::MsgId::Login);
  ASSERT_TRUE(login);
  EXPECT_EQ(pr::ParseLoginReply(*login)->uid, uid);

  std::string db = server->dbPath();
  auto storage = StopAndOpenStorage();
  EXPECT_EQ(storage->ScoreRankOf(uid)->score, 25);
  EXPECT_EQ(storage->ScoreRankOf(player->Uid())->score, 1000);
  EXPECT_EQ(storage->ScoreRankOf(late->Uid())->score, 4);
  // 29 raising posts: the one under way when the lock was taken, then one write per identity.
  EXPECT_LE(ScoreWrites(db), 4);
}

TEST_F(TcpStorageTest, NoAcknowledgedBestScoreIsLostWhenTheServerIsKilled) {
  StartServer({{"scorePostBurst", 1000}, {"maxLinesPerSecond", 100000}});
  constexpr int kClients = 4, kPosts = 300;
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(LoggedIn());
  std::map<std::string, std::int64_t> acked;
  std::vector<std::thread> threads;
  std::mutex mutex;
  for (auto& c : clients) {
    threads.emplace_back([&, c = c.get()] {
      for (int score = 1; score <= kPosts; ++score) Post(*c, score);
      // Answers go out in the order of the posts, so the n-th 0 says a best of at
      // least n is on disk. Half answered, the rest still on their way: kill.
      int durable = 0;
      for (int state : States(*c, kPosts / 2)) durable += state == 0 ? 1 : 0;
      std::lock_guard lock(mutex);
      acked[c->Uid()] = durable;
    });
  }
  for (auto& t : threads) t.join();
  ::kill(server->pid(), SIGKILL);
  std::string db = server->dbPath();
  server->Stop();
  auto storage = OpenStorage("sqlite:" + db);
  for (const auto& [uid, score] : acked) {
    ASSERT_EQ(score, kPosts / 2);
    auto mine = storage->ScoreRankOf(uid);
    ASSERT_TRUE(mine);
    EXPECT_GE(mine->score, score);
  }
}

}  // namespace
}  // namespace qv::server::test
