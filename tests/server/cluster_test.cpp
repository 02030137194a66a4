// Several instances as one game service: the cluster setting, the start checks and
// each instance's heartbeat in the shared Redis. Cases that run servers need
// PostgreSQL, as a cluster does: they are the ClusterOnPostgres suite, run under
// pg_virtualenv like the storage suite's PostgreSQL cases.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <string>
#include <thread>

#include "server/cluster/cluster_link.h"
#include "server/cluster/match_queue.h"
#include "server/config.h"
#include "tests/server/cluster_support.h"
#include "tests/server/ops_support.h"
#include "tests/server/tcp_test_support.h"
#include "tests/support/redis_process.h"
#include "tests/support/server_process.h"

namespace qv::server {
namespace {

using testing::RedisProcess;
using testing::WaitFor;

// CI=true must have redis-server; elsewhere its absence skips the test.
#define QV_REQUIRE_REDIS() QV_REQUIRE_TOOL("redis-server")

TEST(ClusterSpec, ReadsRedisUrisAndRefusesWhatCannotWork) {
  struct Case {
    const char* text;
    bool ok;
    const char* shown;  // RedisSpec::Text when ok
  } cases[] = {
      {"redis://10.0.0.5:6380/2", true, "redis://10.0.0.5:6380/2"},
      {"redis://cache.example", true, "redis://cache.example:6379/0"},
      {"redis://[::1]:7000", true, "redis://[::1]:7000/0"},
      {"redis://h:0", false, ""},
      {"redis://h:70000", false, ""},
      {"redis://h:port", false, ""},
      {"redis://:6379", false, ""},
      {"redis://h:6379/x", false, ""},
      {"redis://[::1:6379", false, ""},
      {"http://h:6379", false, ""},
      // A password on the command line is visible to every user of the machine.
      {"redis://:secret@h:6379", false, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto spec = ParseRedisSpec(c.text, error);
    EXPECT_EQ(spec.has_value(), c.ok) << c.text;
    if (spec) {
      EXPECT_EQ(spec->Text(), c.shown);
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  std::string error;
  ParseRedisSpec("redis://:secret@h:6379", error);
  EXPECT_EQ(error.find("secret"), std::string::npos);
}

TEST(ClusterSpec, SettingsTakeAClusterOnlyWithAGoodUri) {
  std::string error;
  auto config =
      ParseServerConfig({{"cluster", "redis://r:6379/1"}, {"clusterPassword", "pw"}}, error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->cluster, "redis://r:6379/1");
  EXPECT_EQ(config->clusterPassword, "pw");
  EXPECT_FALSE(ParseServerConfig({{"cluster", "redis://r:99999"}}, error));
  EXPECT_NE(error.find("cluster"), std::string::npos);
  EXPECT_FALSE(ParseServerConfig({{"cluster", 5}}, error));
  EXPECT_TRUE(ParseServerConfig({{"cluster", ""}}, error)) << "empty: alone";

  EXPECT_TRUE(ClusterDatabaseProblem("postgresql://db/quivra").empty());
  EXPECT_FALSE(ClusterDatabaseProblem("sqlite:/tmp/q.db").empty());
  EXPECT_FALSE(ClusterDatabaseProblem("").empty());
}

TEST(ClusterSpec, AServerOnSqliteRefusesToJoinACluster) {
  // Nothing needs to listen on the Redis port: the check comes first.
  testing::ServerProcess server(QV_BINARY_DIR "/quivra-server",
                                {"--cluster", "redis://127.0.0.1:1"});
  EXPECT_FALSE(server.Started());
  EXPECT_FALSE(server.WaitExit());
  EXPECT_NE(server.Error().find("SQLite"), std::string::npos) << server.Error();
}

// A connection of a test's own, as each instance has.
struct RedisConnection {
  explicit RedisConnection(int port) : c(redisConnect("127.0.0.1", port)) {}
  ~RedisConnection() {
    if (c) redisFree(c);
  }
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;
  redisContext* c;
};

QueueEntry Entry(const std::string& instance, std::uint64_t ticket, const std::string& uid) {
  return {instance, ticket, uid, R"({"msgId":3,"UID":")" + uid + R"("})"};
}

class ClusterQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_REQUIRE_REDIS();
    redis = std::make_unique<RedisProcess>();
    ASSERT_TRUE(redis->Running());
    for (const char* alive : {"A", "B", "C"})
      redis->Command({"SET", std::string("quivra:instance:") + alive, "x"});
  }
  std::unique_ptr<RedisProcess> redis;
  static constexpr std::chrono::milliseconds kWait{60000};
};

TEST_F(ClusterQueue, FirstQueuedIsTakenNeverTheSameUidNorAGoneInstancesPlayer) {
  RedisConnection a(redis->Port()), b(redis->Port());
  MatchQueue onA(a.c), onB(b.c);
  // D has no heartbeat: its player is passed over and dropped from the queue.
  EXPECT_FALSE(MatchQueue(a.c).Offer(Entry("D", 1, "d"), kWait));
  EXPECT_FALSE(onA.Offer(Entry("A", 1, "u1"), kWait));
  EXPECT_FALSE(onB.Offer(Entry("B", 1, "u1"), kWait))
      << "one UID on two instances never meets itself";
  auto taken = onB.Offer(Entry("B", 2, "u2"), kWait);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->instance, "A") << "the first queued, not the one behind it";
  EXPECT_EQ(taken->ticket, 1u);
  EXPECT_EQ(taken->uid, "u1");
  EXPECT_EQ(taken->request, Entry("A", 1, "u1").request);
  taken = onA.Offer(Entry("A", 2, "u3"), kWait);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->instance + taken->uid, "Bu1");
  EXPECT_EQ(redis->Command({"ZCARD", "quivra:queue"}), "0") << "D's entry went with the walk";

  // A lapsed wait is no one's to take.
  EXPECT_FALSE(onA.Offer(Entry("A", 3, "u4"), std::chrono::milliseconds(30)));
  ASSERT_TRUE(WaitFor([&] { return redis->Command({"EXISTS", "quivra:wait:A/3"}) == "0"; }));
  EXPECT_FALSE(onB.Offer(Entry("B", 3, "u5"), kWait));
  // A withdrawn wait likewise; withdrawing one already taken says so.
  EXPECT_TRUE(onB.Withdraw(Entry("B", 3, "u5")));
  EXPECT_FALSE(onA.Offer(Entry("A", 4, "u6"), kWait));
  ASSERT_TRUE(onB.Offer(Entry("B", 4, "u7"), kWait));
  EXPECT_FALSE(onA.Withdraw(Entry("A", 4, "u6"))) << "taken by B: its match is on its way";
  EXPECT_EQ(redis->Command({"ZCARD", "quivra:queue"}), "0");
}

TEST_F(ClusterQueue, TwoInstancesRacingForOneWaitingPlayerOneWins) {
  RedisConnection a(redis->Port()), b(redis->Port()), c(redis->Port());
  MatchQueue onA(a.c), onB(b.c), onC(c.c);
  for (std::uint64_t round = 1; round <= 200; ++round) {
    std::string waiting = "w" + std::to_string(round);
    ASSERT_FALSE(onA.Offer(Entry("A", round, waiting), kWait));
    std::optional<QueueEntry> byB, byC;
    std::latch go(2);
    std::thread racer([&] {
      go.arrive_and_wait();
      byB = onB.Offer(Entry("B", round, "b" + std::to_string(round)), kWait);
    });
    go.arrive_and_wait();
    byC = onC.Offer(Entry("C", round, "c" + std::to_string(round)), kWait);
    racer.join();
    ASSERT_NE(byB.has_value(), byC.has_value()) << "round " << round;
    const auto& won = byB ? *byB : *byC;
    EXPECT_EQ(won.uid, waiting);
    // The loser waits; taking it off leaves the queue empty for the next round.
    EXPECT_TRUE(byB ? onC.Withdraw(Entry("C", round, "")) : onB.Withdraw(Entry("B", round, "")));
    ASSERT_EQ(redis->Command({"ZCARD", "quivra:queue"}), "0");
  }
}

using test::Count;
using test::PostgresSpec;

// The heartbeat comes and goes with Redis, the server serving on throughout: it starts
// before Redis does, loses it to a crash and finds it again, each change logged once.
TEST(ClusterOnPostgres, HeartbeatFollowsRedisThroughAnOutage) {
  QV_REQUIRE_REDIS();
  std::string db = PostgresSpec();
  if (db.empty()) GTEST_SKIP() << "no PostgreSQL (pg_virtualenv runs this suite)";
  const std::string password = "h0rse-battery-staple";
  RedisProcess redis(password);
  ASSERT_TRUE(redis.Running());
  redis.Stop();

  std::string dir = ::testing::TempDir();
  std::string config = dir + "/cluster-config-" + std::to_string(::getpid()) + ".json";
  std::ofstream(config) << nlohmann::json{
      {"clusterPassword", password},
      {"logLevel", "debug"}}.dump();
  testing::ServerProcess server(QV_BINARY_DIR "/quivra-server",
                                {"--db", db, "--config", config, "--cluster", redis.Uri()});
  ASSERT_TRUE(server.Started()) << server.Error();
  EXPECT_NE(
      server.startLine().find("cluster=redis://127.0.0.1:" + std::to_string(redis.Port()) + "/0"),
      std::string::npos)
      << server.startLine();
  const std::string down = "cannot be reached";
  ASSERT_TRUE(WaitFor([&] { return Count(server.LogText(), down) == 1; })) << server.LogText();
  {
    test::LineClient client(server.tcpPort());
    EXPECT_FALSE(client.Login().uid.empty()) << "serves alone while Redis is away";
  }

  auto heartbeat = [&] { return redis.Command({"KEYS", "quivra:instance:*"}); };
  ASSERT_TRUE(redis.Start());
  ASSERT_TRUE(WaitFor([&] { return !heartbeat().empty(); })) << server.LogText();
  std::string key = heartbeat();
  EXPECT_EQ(redis.Command({"GET", key}), "tcp=" + std::to_string(server.tcpPort()));
  int ttl = std::atoi(redis.Command({"PTTL", key}).c_str());
  EXPECT_GT(ttl, 0);
  EXPECT_LE(ttl, ClusterLink::kHeartbeatTtl.count());

  redis.Stop();
  ASSERT_TRUE(WaitFor([&] { return Count(server.LogText(), down) == 2; })) << server.LogText();
  ASSERT_TRUE(redis.Start());
  ASSERT_TRUE(WaitFor([&] { return heartbeat() == key; }))
      << "the same instance, back without a restart";
  EXPECT_EQ(Count(server.LogText(), "answers again"), 2) << server.LogText();
  EXPECT_EQ(Count(server.LogText(), down), 2) << "one line an outage, not one a retry";

  EXPECT_TRUE(server.Stop());
  EXPECT_EQ(heartbeat(), "") << "a clean stop takes its key away at once";
  EXPECT_EQ(server.LogText().find(password), std::string::npos);
  EXPECT_EQ(server.startLine().find(password), std::string::npos);
}

// A wrong password is a refusal like an outage: logged without the password, served alone.
TEST(ClusterOnPostgres, AWrongPasswordIsLoggedWithoutIt) {
  QV_REQUIRE_REDIS();
  std::string db = PostgresSpec();
  if (db.empty()) GTEST_SKIP() << "no PostgreSQL (pg_virtualenv runs this suite)";
  RedisProcess redis("right-one");
  ASSERT_TRUE(redis.Running());
  std::string config = ::testing::TempDir() + "/cluster-wrong-" + std::to_string(::getpid()) + ".json";
  std::ofstream(config) << nlohmann::json{{"clusterPassword", "wr0ng-one"}}.dump();
  testing::ServerProcess server(QV_BINARY_DIR "/quivra-server",
                                {"--db", db, "--config", config, "--cluster", redis.Uri()});
  ASSERT_TRUE(server.Started()) << server.Error();
  ASSERT_TRUE(WaitFor([&] {
    return server.LogText().find("authentication failed") != std::string::npos;
  })) << server.LogText();
  EXPECT_EQ(redis.Command({"KEYS", "quivra:instance:*"}), "");
  EXPECT_EQ(server.LogText().find("wr0ng-one"), std::string::npos);
}

}  // namespace
}  // namespace qv::server
