// One-way latency of an aiming message relayed by the game service, client A →
// server → client B, against half the round trip of the same bytes bounced
// between two plain loopback sockets (A → echo thread → A). The service runs in
// this process on the server's network loops (its default threads and spin) with
// a SQLite database in a temporary folder; all clients are blocking sockets on the
// benchmark thread. The relay benchmark times a raw round trip before each relay,
// so its ratios compare the two under the same load at the same moment; the raw
// benchmark alone is there for tools that read its figures. Counters: p50_us,
// p99_us, and for the relay raw_p50_us, raw_p99_us and the ratios to half and to
// the whole raw round trip. Budget: p50 ≤ 1.5×, p99 ≤ 2× the raw half round trip.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/line_client.h"
#include "protocol/messages.h"
#include "server/game/game_service.h"
#include "server/log.h"
#include "server/network_loops.h"
#include "server/storage/storage.h"
#include "server/storage/storage_worker.h"

namespace qv::server {
namespace {

namespace pr = qv::protocol;
using Clock = std::chrono::steady_clock;

struct Percentiles {
  double p50 = 0, p99 = 0;
};

Percentiles Summarise(std::vector<double>& samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))]; };
  return {at(0.50), at(0.99)};
}

using bench::Connect;
using bench::SendAll;

/// A blocking line reader; a bench without its peer's lines cannot go on.
struct Reader {
  bench::Lines lines;
  std::string Line() {
    auto line = lines.Next();
    if (!line) std::abort();
    return *line;
  }
  /// Reads past everything until a line starting with `prefix`.
  std::string Until(const std::string& prefix) {
    auto line = lines.UntilPrefix(prefix);
    if (!line) std::abort();
    return *line;
  }
};

std::string AimLine(const std::string& uid, std::int64_t battleId, int i) {
  return pr::Encode(pr::AimRequest{pr::MsgId::Aiming, uid, battleId, 0.5, 10.0 + (i % 100)}) + "\n";
}

/// Two plain loopback sockets; B echoes every line on a thread of its own, as the
/// server relays on its own.
class Echo {
 public:
  Echo() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    a = Connect(ntohs(addr.sin_port));
    b = ::accept(listener, nullptr, nullptr);
    int one = 1;
    ::setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    back.lines.fd = a;
    echo = std::thread([this] {
      Reader in{{b, {}}};
      while (true) {
        std::string line = in.Line();
        if (line.empty()) return;
        SendAll(b, line + "\n");
      }
    });
  }
  ~Echo() {
    SendAll(a, "\n");
    echo.join();
    ::close(a);
    ::close(b);
    ::close(listener);
  }
  /// Half of one round trip of `line`, in microseconds.
  double HalfRoundTrip(const std::string& line) {
    auto t0 = Clock::now();
    SendAll(a, line);
    back.Line();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 2;
  }

 private:
  int listener = -1, a = -1, b = -1;
  std::thread echo;
  Reader back{{-1, {}}};
};

void BM_RawLoopbackHalfRoundTrip(benchmark::State& state) {
  Echo echo;
  std::vector<double> samples;
  int i = 0;
  for (auto _ : state) samples.push_back(echo.HalfRoundTrip(AimLine("q8Jf2mZ0aXv9LkPpR3tYwA", 1234567890, i++)));
  auto raw = Summarise(samples);
  state.counters["p50_us"] = raw.p50;
  state.counters["p99_us"] = raw.p99;
}
BENCHMARK(BM_RawLoopbackHalfRoundTrip)->Iterations(20000)->UseRealTime();

void BM_RelayOneWay(benchmark::State& state) {
  Log::SetMinLevel(LogLevel::Error);
  std::string dir = (std::filesystem::temp_directory_path() / "quivra-relay-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) std::abort();
  {
    // The shipped defaults: as many network loops, spinning as long, as the server runs.
    ServerConfig defaults;
    NetworkLoops loops(defaults.threads, defaults.spin);
    StorageWorker worker(OpenStorage("sqlite:" + dir + "/quivra.db"));
    GameConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    config.roundSeconds = 3600;
    config.maxAimsPerSecond = 1000000;
    config.maxLinesPerSecond = 1000000;
    GameService game(loops.Main(), worker, config, loops.Picker());
    std::string error;
    if (!game.Start(error)) std::abort();
    std::thread runner([&loops] { loops.Run(); });

    int fds[2] = {Connect(game.Port()), Connect(game.Port())};
    Reader readers[2] = {{{fds[0], {}}}, {{fds[1], {}}}};
    std::string uids[2];
    for (int s = 0; s < 2; ++s) {
      SendAll(fds[s], pr::Encode(pr::IdRequest{}) + "\n");
      uids[s] = pr::ParseIdReply(*pr::ParseMessage(readers[s].Until(R"({"msgId":1,)")))->uid;
      SendAll(fds[s], pr::Encode(pr::LoginRequest{uids[s]}) + "\n");
      readers[s].Until(R"({"msgId":2,)");
      SendAll(fds[s], pr::Encode(pr::BattleRequest{uids[s], 1, 1, -10, 0, 10, 0}) + "\n");
      if (s == 0) {  // queued before the other asks
        SendAll(fds[0], pr::Encode(pr::LoginRequest{uids[0]}) + "\n");
        readers[0].Until(R"({"msgId":2,)");
      }
    }
    std::int64_t battleId = 0;
    for (int s = 0; s < 2; ++s)
      battleId = pr::ParseMatchReply(*pr::ParseMessage(readers[s].Until(R"({"msgId":3,)")))->battleId;
    for (int s = 0; s < 2; ++s) SendAll(fds[s], pr::Encode(pr::ReadyRequest{uids[s], battleId}) + "\n");
    for (int s = 0; s < 2; ++s) readers[s].Until(R"({"msgId":5,)");

    // The raw baseline is measured in the same loop, a round trip before each relay, so
    // both see the same machine at the same moment.
    Echo echo;
    std::vector<double> samples, rawSamples;
    int i = 0;
    for (auto _ : state) {
      std::string line = AimLine(uids[0], battleId, i++);
      rawSamples.push_back(echo.HalfRoundTrip(line));
      auto t0 = Clock::now();
      SendAll(fds[0], line);
      readers[1].Until(R"({"msgId":6,)");
      samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    ::close(fds[0]);
    ::close(fds[1]);
    loops.Stop();
    runner.join();
    game.Stop();
    loops.Drain();
    auto relay = Summarise(samples), raw = Summarise(rawSamples);
    state.counters["p50_us"] = relay.p50;
    state.counters["p99_us"] = relay.p99;
    state.counters["raw_p50_us"] = raw.p50;
    state.counters["raw_p99_us"] = raw.p99;
    state.counters["p50_vs_raw"] = relay.p50 / raw.p50;  // budget 1.5
    state.counters["p99_vs_raw"] = relay.p99 / raw.p99;  // budget 2
    // A relay crosses two loopback hops and wakes two threads (the server's and B's
    // reader); half a round trip is one of each. Against the whole round trip the
    // comparison is like for like.
    state.counters["p50_vs_rtt"] = relay.p50 / (2 * raw.p50);
    state.counters["p99_vs_rtt"] = relay.p99 / (2 * raw.p99);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_RelayOneWay)->Iterations(20000)->UseRealTime();

}  // namespace
}  // namespace qv::server

BENCHMARK_MAIN();
