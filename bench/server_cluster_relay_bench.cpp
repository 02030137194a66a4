// One-way relay of an aiming message in a duel across two cluster instances (A on
// its home, B forwarded through Redis) against a duel on one instance, in the same
// run: two quivra-server processes on the shared PostgreSQL and one redis-server.
// Each iteration sends one aim and waits for it on the other side; the counters are
// that time's p50 and p99 in microseconds. Budget: across <= 2.5x (p50) and 3x (p99).
//
//   pg_virtualenv -t build/bench/server_cluster_relay_bench
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages.h"
#include "tests/support/redis_process.h"
#include "tests/support/server_process.h"

namespace {

namespace pr = qv::protocol;
using Clock = std::chrono::steady_clock;

class Client {
 public:
  explicit Client(std::uint16_t port) : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { ::close(fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  template <class Message>
  void Send(const Message& m) {
    std::string line = pr::Encode(m) + "\n";
    ok = ok && ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  /// The next message with `id`, skipping others; none after 10 s.
  std::optional<pr::Json> Until(pr::MsgId id) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (ok) {
      if (auto lf = buffer.find('\n'); lf != std::string::npos) {
        auto message = pr::ParseMessage(std::string_view(buffer).substr(0, lf));
        buffer.erase(0, lf + 1);
        if (message && pr::MsgIdOf(*message) == id) return message;
        continue;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }
  std::string LogIn() {
    Send(pr::IdRequest{});
    auto id = Until(pr::MsgId::RequestId);
    if (!id) return {};
    uid = pr::ParseIdReply(*id)->uid;
    Send(pr::LoginRequest{uid});
    return Until(pr::MsgId::Login) ? uid : std::string();
  }

  std::string uid;
  bool ok = false;

 private:
  int fd;
  std::string buffer;
};

struct Cluster {
  Cluster() {
    if (!std::getenv("PGHOST") && !std::getenv("PGPORT")) return;
    std::string config = "/tmp/quivra-cluster-relay-bench.json";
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
BENCHMARK(BM_RelayOnOneInstance)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_RelayAcrossInstances)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_RelayOnOneInstance)->Iterations(5000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
