// One-way relay of an aiming message in a duel across two cluster instances (A on
// its home, B forwarded through Redis) against a duel on one instance, in the same
// run: two quivra-server processes on the shared PostgreSQL and one redis-server.
// Each iteration sends one aim and waits for it on the other side; the counters are
// that time's p50 and p99 in microseconds. Budget: across <= 2.5x (p50) and 3x (p99).
//
//   pg_virtualenv -t build/bench/server_cluster_relay_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/line_client.h"
#include "protocol/messages.h"
#include "tests/support/redis_process.h"
#include "tests/support/server_process.h"

namespace {

namespace pr = qv::protocol;
using Clock = std::chrono::steady_clock;

/// A logged-in player: the benches' line client and its identity.
struct Client {
  explicit Client(std::uint16_t port) : lines{qv::bench::Connect(port), {}} {}
  ~Client() { ::close(lines.fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  template <class Message>
  void Send(const Message& m) {
    qv::bench::SendAll(lines.fd, pr::Encode(m) + "\n");
  }
  std::optional<pr::Json> Until(pr::MsgId id) { return lines.Until(id); }
  std::string LogIn() {
    Send(pr::IdRequest{});
    auto id = Until(pr::MsgId::RequestId);
    if (!id) return {};
    uid = pr::ParseIdReply(*id)->uid;
    Send(pr::LoginRequest{uid});
    return Until(pr::MsgId::Login) ? uid : std::string();
  }

  qv::bench::Lines lines;
  std::string uid;
};

struct Cluster {
  Cluster() {
    if (!std::getenv("PGHOST") && !std::getenv("PGPORT")) return;
    std::string config = "/tmp/quivra-cluster-relay-bench-" + std::to_string(::getpid()) + ".json";
    std::ofstream(config) << pr::Json{{"logLevel", "warn"},
                                      {"game",
                                       {{"roundSeconds", 3600},
                                        {"maxAimsPerSecond", 1000000},
                                        {"maxLinesPerSecond", 1000000},
                                        {"newIdentitiesPerMinute", 100000}}}}
                                 .dump();
    for (int i = 0; i < 2; ++i)
      servers.push_back(std::make_unique<qv::testing::ServerProcess>(
          QV_BINARY_DIR "/quivra-server",
          std::vector<std::string>{"--db", "postgresql://", "--config", config, "--cluster", redis.Uri()}));
    ready = servers[0]->Started() && servers[1]->Started() && qv::testing::WaitFor([&] {
              auto list = redis.Command({"PUBSUB", "CHANNELS", "quivra:bus:*"});
              return std::count(list.begin(), list.end(), '\n') == 1;
            });
  }
  qv::testing::RedisProcess redis;
  std::vector<std::unique_ptr<qv::testing::ServerProcess>> servers;
  bool ready = false;
};

Cluster& TheCluster() {
  static Cluster cluster;
  return cluster;
}

void Relay(benchmark::State& state, int instanceOfB) {
  auto& cluster = TheCluster();
  if (!cluster.ready) return state.SkipWithError("needs PostgreSQL (pg_virtualenv -t) and redis-server");
  Client a(cluster.servers[0]->tcpPort()), b(cluster.servers[instanceOfB]->tcpPort());
  if (a.LogIn().empty() || b.LogIn().empty()) return state.SkipWithError("login failed");
  a.Send(pr::BattleRequest{a.uid, 1, 1, -12, 0, 12, 0});
  // a waits first, so its instance is the home.
  qv::testing::WaitFor([&] { return cluster.redis.Command({"ZCARD", "quivra:queue"}) == "1"; });
  b.Send(pr::BattleRequest{b.uid, 1, 1, -12, 0, 12, 0});
  auto match = a.Until(pr::MsgId::RequestBattle);
  if (!match || !b.Until(pr::MsgId::RequestBattle)) return state.SkipWithError("no match");
  auto battle = pr::ParseMatchReply(*match)->battleId;
  a.Send(pr::ReadyRequest{a.uid, battle});
  b.Send(pr::ReadyRequest{b.uid, battle});
  if (!a.Until(pr::MsgId::RoundStart) || !b.Until(pr::MsgId::RoundStart)) return state.SkipWithError("no round");
  std::vector<double> micros;
  for (auto _ : state) {
    auto sent = Clock::now();
    a.Send(pr::AimRequest{pr::MsgId::Aiming, a.uid, battle, 0.5, 10.0});
    if (!b.Until(pr::MsgId::Aiming)) return state.SkipWithError("an aim was lost");
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  a.Send(pr::BattleEndRequest{a.uid, battle});
  b.Send(pr::BattleEndRequest{b.uid, battle});
}

void BM_RelayOnOneInstance(benchmark::State& state) { Relay(state, 0); }
void BM_RelayAcrossInstances(benchmark::State& state) { Relay(state, 1); }
// One instance before and after: a machine that drifts during the run shows.
BENCHMARK(BM_RelayOnOneInstance)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_RelayAcrossInstances)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_RelayOnOneInstance)->Iterations(5000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
