// Duels across instances: players waiting on different instances meet through the
// shared queue and play at the first-queued player's instance, the other forwarding.
// These run real servers on a shared PostgreSQL (pg_virtualenv) and one redis-server,
// as the ClusterOnPostgres suite.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/storage/storage.h"
#include "tests/server/cluster_support.h"
#include "tests/server/ops_support.h"
#include "tests/server/tcp_test_support.h"
#include "tests/support/haproxy_process.h"
#include "tests/support/redis_process.h"
#include "tests/support/server_process.h"

namespace qv::server {
namespace {

namespace pr = qv::protocol;
using test::Count;
using test::Duel;
using test::LineClient;
using testing::RedisProcess;
using testing::WaitFor;

#define QV_CLUSTER_SERVICES(db)                                                      \
  QV_REQUIRE_TOOL("redis-server");                                                   \
  std::string db = test::PostgresSpec();                                                 \
  if (db.empty()) GTEST_SKIP() << "no PostgreSQL (pg_virtualenv runs this suite)"

/// `count` instances on one Redis and the shared database, each subscribed to its channel.
struct Instances {
  Instances(const std::string& db, int count, const nlohmann::json& game = nlohmann::json::object()) {
    redis = std::make_unique<RedisProcess>();
    // Named for this process: test runs in other build folders share the temporary folder.
    config = ::testing::TempDir() + "/cluster-duel-" + std::to_string(::getpid()) + ".json";
    std::ofstream(config) << nlohmann::json{{"logLevel", "debug"}, {"game", game}}.dump();
    for (int i = 0; i < count; ++i)
      servers.push_back(std::make_unique<testing::ServerProcess>(
          QV_BINARY_DIR "/quivra-server",
          std::vector<std::string>{"--db", db, "--config", config, "--cluster", redis->Uri()}));
  }
  /// Every instance started, has its heartbeat and listens on its channel.
  bool Joined() {
    for (auto& s : servers)
      if (!s->Started()) return false;
    auto n = static_cast<int>(servers.size());
    return WaitFor([&] {
      return Lines(redis->Command({"PUBSUB", "CHANNELS", "quivra:bus:*"})) == n &&
             Lines(redis->Command({"KEYS", "quivra:instance:*"})) == n;
    });
  }
  static int Lines(const std::string& list) {
    return list.empty() ? 0 : 1 + static_cast<int>(std::count(list.begin(), list.end(), '\n'));
  }
  std::uint16_t Port(int i) { return servers[i]->tcpPort(); }
  /// The instances' logs, for a failure's message.
  std::string Logs() {
    std::string all;
    for (std::size_t i = 0; i < servers.size(); ++i) all += "--- instance " + std::to_string(i) + "\n" + servers[i]->LogText();
    return all;
  }
  std::string Queued() { return redis->Command({"ZCARD", "quivra:queue"}); }

  ~Instances() {
    servers.clear();
    std::remove(config.c_str());
  }

  std::unique_ptr<RedisProcess> redis;
  std::string config;
  std::vector<std::unique_ptr<testing::ServerProcess>> servers;
};

std::unique_ptr<LineClient> On(Instances& cluster, int i, const std::string& uid = {}) {
  auto c = std::make_unique<LineClient>(cluster.Port(i));
  c->Login(uid);
  return c;
}

/// `a` queues first (so its instance is the home), then `b`; both past the match reply.
Duel MatchAcross(Instances& cluster, std::unique_ptr<LineClient> a, std::unique_ptr<LineClient> b) {
  Duel duel{std::move(a), std::move(b), 0, {}, {}};
  duel.a->Send(test::Request(duel.a->Uid()));
  if (!WaitFor([&] { return cluster.Queued() == "1"; })) return duel;
  duel.b->Send(test::Request(duel.b->Uid()));
  auto match = duel.a->ReadUntil(pr::MsgId::RequestBattle);
  auto other = duel.b->ReadUntil(pr::MsgId::RequestBattle);
  if (!match || !other) return duel;
  auto seenByA = pr::ParseMatchReply(*match), seenByB = pr::ParseMatchReply(*other);
  if (!seenByA || !seenByB || seenByA->state != pr::kMatched || seenByB->state != pr::kMatched ||
      seenByA->battleId != seenByB->battleId || seenByA->heros.size() != 2 || seenByB->heros.size() != 2)
    return duel;
  duel.battleId = seenByA->battleId;
  duel.aliasOfB = seenByA->heros[1].uid;
  duel.aliasOfA = seenByB->heros[0].uid;
  return duel;
}

TEST(ClusterOnPostgres, PlayersOnTwoInstancesDuelAtTheFirstQueuedsHomeAndCountOnce) {
  QV_CLUSTER_SERVICES(db);
  Instances cluster(db, 2);
  ASSERT_TRUE(cluster.Joined()) << cluster.servers[0]->Error() << cluster.servers[1]->Error();
  Duel duel = MatchAcross(cluster, On(cluster, 0), On(cluster, 1));
  ASSERT_NE(duel.battleId, 0) << cluster.Logs();
  EXPECT_NE(duel.aliasOfA, duel.a->Uid()) << "a UID never goes to the opponent";
  EXPECT_NE(duel.aliasOfB, duel.b->Uid());
  ASSERT_TRUE(duel.Ready());

  // Out of turn, from the forwarding side: refused at the home, nothing reaches a.
  duel.Aim(*duel.b, 0.3, 10);
  duel.Aim(*duel.a, 0.4, 20);
  auto relayed = duel.b->ReadUntil(pr::MsgId::Aiming);
  ASSERT_TRUE(relayed);
  EXPECT_DOUBLE_EQ(pr::ParseAimRelay(*relayed)->aimingRate, 0.4);
  ASSERT_TRUE(WaitFor([&] { return cluster.servers[0]->LogText().find("out of turn") != std::string::npos; }));

  // An alias is no login on any instance.
  {
    LineClient impostor(cluster.Port(1));
    impostor.Send(pr::LoginRequest{duel.aliasOfA});
    EXPECT_TRUE(impostor.WaitClosed());
  }

  ASSERT_TRUE(duel.Shoot(*duel.b)) << "a's shot reaches b, then b's reaches a";
  ASSERT_TRUE(duel.Report(pr::kPkWon, pr::kPkLost));

  auto storage = OpenStorage(db);
  ASSERT_TRUE(WaitFor([&] {
    auto rank = storage->PkRankOf(duel.a->Uid());
    return rank && rank->pkVictory == 1;
  }));
  auto winner = storage->PkRankOf(duel.a->Uid());
  auto loser = storage->PkRankOf(duel.b->Uid());
  ASSERT_TRUE(winner && loser);
  EXPECT_EQ(winner->pkCount, 1);
  EXPECT_EQ(loser->pkDefeat, 1);
  EXPECT_EQ(loser->pkCount, 1);
  EXPECT_EQ(Count(cluster.servers[0]->LogText(), "won by"), 1);
  EXPECT_EQ(Count(cluster.servers[1]->LogText(), "won by"), 0) << "the result is stored at the home only";

  // Back on its own instance, b queues again and meets a player there.
  auto c = On(cluster, 1);
  duel.b->Send(test::Request(duel.b->Uid()));
  ASSERT_TRUE(WaitFor([&] { return cluster.Queued() == "1"; }));
  c->Send(test::Request(c->Uid()));
  auto again = duel.b->ReadUntil(pr::MsgId::RequestBattle);
  ASSERT_TRUE(again);
  EXPECT_EQ(pr::ParseMatchReply(*again)->state, pr::kMatched);
}

// kill -9 of either instance of a duel: the player left gets an 8 soon after its
// heartbeat lapses, and may queue again at once.
TEST(ClusterOnPostgres, ADeadInstancesDuelsEndForThePlayersElsewhere) {
  QV_CLUSTER_SERVICES(db);
  Instances cluster(db, 3, {{"rejoinSeconds", 20}});
  ASSERT_TRUE(cluster.Joined());
  struct Case {
    int home, away, killed;
  } cases[] = {{0, 1, 0}, {1, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("home " + std::to_string(c.home) + ", killed " + std::to_string(c.killed));
    Duel duel = MatchAcross(cluster, On(cluster, c.home), On(cluster, c.away));
    ASSERT_NE(duel.battleId, 0);
    ASSERT_TRUE(duel.Ready());
    LineClient& survivor = c.killed == c.home ? *duel.b : *duel.a;
    cluster.servers[c.killed]->Signal(SIGKILL);
    // The heartbeat lives 3 s; the players elsewhere hear within 5 s of the kill, not the 20 s hold.
    EXPECT_TRUE(survivor.ReadUntil(pr::MsgId::BattleEnd, std::chrono::seconds(5)));

    // As the game does on an 8: its own end of the duel, then a new wait.
    survivor.Send(pr::BattleEndRequest{survivor.Uid(), duel.battleId});
    ASSERT_TRUE(survivor.ReadUntil(pr::MsgId::BattleEnd));
    int alive = c.killed == c.home ? c.away : c.home;
    auto next = On(cluster, alive);
    survivor.Send(test::Request(survivor.Uid()));
    ASSERT_TRUE(WaitFor([&] { return cluster.Queued() == "1"; }));
    next->Send(test::Request(next->Uid()));
    auto match = survivor.ReadUntil(pr::MsgId::RequestBattle);
    ASSERT_TRUE(match);
    EXPECT_EQ(pr::ParseMatchReply(*match)->state, pr::kMatched);
  }
}

// Redis stopped mid-run: cross-instance duels end with an 8 on both sides, players
// still meet on their own instance; once Redis is back they meet across instances again.
TEST(ClusterOnPostgres, WithoutRedisInstancesMatchAloneAndFindEachOtherAgain) {
  QV_CLUSTER_SERVICES(db);
  Instances cluster(db, 2, {{"matchWaitMs", 3000}});
  ASSERT_TRUE(cluster.Joined());
  Duel duel = MatchAcross(cluster, On(cluster, 0), On(cluster, 1));
  ASSERT_NE(duel.battleId, 0);
  ASSERT_TRUE(duel.Ready());
  cluster.redis->Stop();
  EXPECT_TRUE(duel.a->ReadUntil(pr::MsgId::BattleEnd));
  EXPECT_TRUE(duel.b->ReadUntil(pr::MsgId::BattleEnd));
  for (auto& s : cluster.servers)
    ASSERT_TRUE(WaitFor([&] { return s->LogText().find("cannot be reached") != std::string::npos; }));

  // Same instance: matched there.
  auto local = test::MatchTwo(On(cluster, 0), On(cluster, 0));
  EXPECT_NE(local.battleId, 0);
  // Different instances cannot meet now: each is told there is no opponent.
  auto x = On(cluster, 0);
  auto y = On(cluster, 1);
  x->Send(test::Request(x->Uid()));
  y->Send(test::Request(y->Uid()));
  for (auto* c : {x.get(), y.get()}) {
    auto reply = c->ReadUntil(pr::MsgId::RequestBattle);
    ASSERT_TRUE(reply);
    EXPECT_EQ(pr::ParseMatchReply(*reply)->state, pr::kNoOpponent);
  }

  ASSERT_TRUE(cluster.redis->Start());
  ASSERT_TRUE(cluster.Joined());
  Duel across = MatchAcross(cluster, On(cluster, 1), On(cluster, 0));
  EXPECT_NE(across.battleId, 0) << "matched across instances without a restart\n" << cluster.Logs();
  for (auto& s : cluster.servers) EXPECT_TRUE(s->Stop());
}

// New identities per address count across the cluster: one address cannot farm them
// by spreading its requests over the instances, by either way of getting one.
TEST(ClusterOnPostgres, NewIdentitiesPerAddressAreCountedAcrossInstances) {
  QV_CLUSTER_SERVICES(db);
  Instances cluster(db, 2, {{"newIdentitiesPerMinute", 3}});
  ASSERT_TRUE(cluster.Joined());
  auto requestId = [&](int instance) {
    LineClient c(cluster.Port(instance));
    c.Send(pr::IdRequest{});
    return c.ReadUntil(pr::MsgId::RequestId).has_value();
  };
  // An unknown UID at login is the other way to a new identity.
  auto loginUnknown = [&](int instance) {
    LineClient c(cluster.Port(instance));
    c.Send(pr::LoginRequest{"no-such-uid-" + std::to_string(instance)});
    return c.ReadUntil(pr::MsgId::Login).has_value();
  };
  EXPECT_TRUE(requestId(0));
  EXPECT_TRUE(loginUnknown(1));
  {
    // A known UID logging in costs nothing.
    LineClient known(cluster.Port(1));
    EXPECT_FALSE(known.Login().uid.empty()) << "the third";
    LineClient again(cluster.Port(0));
    EXPECT_FALSE(again.Login(known.Uid()).uid.empty());
  }
  EXPECT_FALSE(requestId(1)) << "each instance alone would still allow it";
  EXPECT_FALSE(loginUnknown(0));
}

// Many players through one balancer, spread over three instances: every one of them is
// matched (an even count: nobody is left to wait), each battle has exactly two sides,
// and players on different instances met.
TEST(ClusterOnPostgres, ThroughABalancerEveryWaitingPlayerIsMatched) {
  QV_CLUSTER_SERVICES(db);
  QV_REQUIRE_TOOL("haproxy");
  // Behind the balancer every client has its address: the per-address caps must let them in.
  Instances cluster(db, 3,
                    {{"maxConnectionsPerAddress", 100000}, {"newIdentitiesPerMinute", 100000}, {"matchWaitMs", 60000}});
  ASSERT_TRUE(cluster.Joined());
  testing::HaproxyProcess balancer({cluster.Port(0), cluster.Port(1), cluster.Port(2)});
  ASSERT_TRUE(balancer.Running());
  constexpr int kPlayers = 1000;
  std::vector<std::unique_ptr<LineClient>> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.push_back(std::make_unique<LineClient>(balancer.Port()));
    ASSERT_FALSE(players.back()->Login().uid.empty()) << i;
  }
  for (auto& p : players) p->Send(test::Request(p->Uid()));
  std::map<std::int64_t, int> sides;
  for (auto& p : players) {
    auto reply = p->ReadUntil(pr::MsgId::RequestBattle, std::chrono::seconds(30));
    ASSERT_TRUE(reply);
    auto match = pr::ParseMatchReply(*reply);
    ASSERT_EQ(match->state, pr::kMatched) << "nobody is told there is no opponent while another waits";
    ++sides[match->battleId];
  }
  for (auto [battle, n] : sides) EXPECT_EQ(n, 2) << "battle " << battle;
  EXPECT_EQ(sides.size(), static_cast<std::size_t>(kPlayers / 2));
  EXPECT_GT(Count(cluster.Logs(), "matched with a player on instance"), 0);
}

}  // namespace
}  // namespace qv::server
