// A normal player's login and best-score answer while four addresses flood the
// server with rising best scores, against the same player on a quiet server.
//
// The real quivra-server runs as a process of its own (QV_FLOOD_SERVER names
// another binary, an older build, say) with its shipped settings, except that
// identities are not capped per address (the flood's 4 × 100 identities were
// gathered beforehand) and scores are not bounded by play time (they come at once,
// not at the end of runs); in the uncapped run there is no per-connection allowance
// of best-score posts either. Each flooding connection (100 per address, 127.0.0.2-5,
// the per-address cap) sends rising scores just under the line-flood cap (90 a
// second) and reads whatever comes back. The player, from 127.0.0.1, connects,
// logs in with its identity, posts a score above its best, waits for the answer
// and closes, then asks for the rankings page, over and over. Counters: login and
// score-answer p50 and p99 in ms (budget p99 ≤ 100 ms under the flood), the
// ranking's p99, sessions that failed (a login closed unanswered, a score not kept),
// the flood's posts answered per second (written and refused) and the server's
// resident memory at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/line_client.h"
#include "protocol/messages.h"
#include "tests/support/server_process.h"

namespace {

namespace pr = qv::protocol;
using Clock = std::chrono::steady_clock;

constexpr int kAddresses = 4;
constexpr int kPerAddress = 100;
constexpr int kFloodLinesPerSecond = 90;

using qv::bench::Connect;
using qv::bench::Lines;
using qv::bench::SendAll;

std::string NewIdentity(int fd, Lines& lines) {
  SendAll(fd, pr::Encode(pr::IdRequest{}) + "\n");
  auto reply = lines.Until(pr::MsgId::RequestId);
  if (!reply) std::abort();
  auto uid = pr::ParseIdReply(*reply)->uid;
  SendAll(fd, pr::Encode(pr::LoginRequest{uid}) + "\n");
  if (!lines.Until(pr::MsgId::Login)) std::abort();
  return uid;
}

struct Server {
  std::string dir;
  std::unique_ptr<qv::testing::ServerProcess> process;

  explicit Server(bool uncapped) {
    dir = (std::filesystem::temp_directory_path() / "quivra-flood-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    const char* binary = std::getenv("QV_FLOOD_SERVER");
    // Scores come at once, not at the end of runs: the play-time bound is lifted too,
    // except for another build, which may not know the setting.
    bool other = binary && *binary;
    std::ofstream(dir + "/config.json")
        << R"({"logLevel":"error","game":{"newIdentitiesPerMinute":100000)"
        << (other ? "" : R"(,"endlessMaxScorePerKill":1073741824)")
        << (uncapped ? R"(,"scorePostBurst":1000000,"scorePostsPerSecond":1000000)" : "") << "}}";
    qv::testing::ServerProcess::Options options;
    options.binary = other ? binary : QV_BINARY_DIR "/quivra-server";
    options.extraArgs = {"--config", dir + "/config.json"};
    options.dataDir = dir + "/data";
    process = std::make_unique<qv::testing::ServerProcess>(options);
    if (!process->Started()) {
      std::fprintf(stderr, "%s\n", process->Error().c_str());
      std::abort();
    }
  }
  ~Server() {
    process.reset();
    std::filesystem::remove_all(dir);
  }
  double ResidentMb() const {
    std::ifstream status("/proc/" + std::to_string(process->pid()) + "/status");
    std::string key;
    while (status >> key) {
      if (key == "VmRSS:") {
        double kb = 0;
        status >> kb;
        return kb / 1024;
      }
    }
    return 0;
  }
};

// The flooding connections, driven from one thread with poll().
class Flood {
 public:
  Flood(std::uint16_t port) {
    for (int a = 0; a < kAddresses; ++a) {
      std::string from = "127.0.0." + std::to_string(2 + a);
      for (int i = 0; i < kPerAddress; ++i) {
        int fd = Connect(port, from.c_str());
        Lines lines{fd, {}};
        uids.push_back(NewIdentity(fd, lines));
        fds.push_back(fd);
      }
    }
    for (int fd : fds) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    thread = std::thread([this] { Run(); });
  }
  ~Flood() {
    stop = true;
    thread.join();
    for (int fd : fds) ::close(fd);
  }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - started).count(); }
  std::atomic<std::int64_t> written{0}, refused{0}, sent{0};

 private:
  void Run() {
    started = Clock::now();
    auto next = started;
    std::int64_t score = 0;
    std::vector<std::string> partial(fds.size());
    std::vector<pollfd> polls(fds.size());
    while (!stop) {
      if (Clock::now() >= next) {
        ++score;
        for (std::size_t i = 0; i < fds.size(); ++i) {
          std::string line = pr::Encode(pr::BestScoreRequest{uids[i], score}) + "\n";
          // A full socket buffer only skips this round's line.
          if (::send(fds[i], line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) ++sent;
        }
        next += std::chrono::microseconds(1000000 / kFloodLinesPerSecond);
      }
      for (std::size_t i = 0; i < fds.size(); ++i) polls[i] = {fds[i], POLLIN, 0};
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      ::poll(polls.data(), polls.size(), static_cast<int>(std::max<std::int64_t>(0, wait)));
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(polls[i].revents & POLLIN)) continue;
        char chunk[8192];
        ssize_t n = ::recv(fds[i], chunk, sizeof chunk, 0);
        if (n <= 0) continue;
        partial[i].append(chunk, static_cast<std::size_t>(n));
        std::size_t lf;
        while ((lf = partial[i].find('\n')) != std::string::npos) {
          std::string_view line(partial[i].data(), lf);
          if (line.find(R"("msgId":9)") != std::string_view::npos)
            (line.find(R"("state":0)") != std::string_view::npos ? written : refused)++;
          partial[i].erase(0, lf + 1);
        }
      }
    }
  }

  std::vector<int> fds;
  std::vector<std::string> uids;
  std::thread thread;
  std::atomic<bool> stop{false};
  Clock::time_point started;
};

// The rankings page's request (top 30 and the player's rank) on a connection of its
// own; false unless a 200 came back.
bool RankingGet(std::uint16_t port, const std::string& uid) {
  int fd = Connect(port, "127.0.0.1");
  SendAll(fd, "GET /game-api/api/rank/score/" + uid + "/30 HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n");
  std::string reply;
  char chunk[8192];
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return reply.starts_with("HTTP/1.1 200");
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
}

void PlayerSessions(benchmark::State& state, bool flooded, bool uncapped = false) {
  Server server(uncapped);
  std::uint16_t port = server.process->tcpPort();
  std::string uid;
  {
    int fd = Connect(port, "127.0.0.1");
    Lines lines{fd, {}};
    uid = NewIdentity(fd, lines);
    ::close(fd);
  }
  std::unique_ptr<Flood> flood;
  if (flooded) {
    flood = std::make_unique<Flood>(port);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the flood reach its stride
  }
  std::vector<double> logins, acks, rankings;
  int failed = 0;
  std::int64_t score = 0;
  for (auto _ : state) {
    int fd = Connect(port, "127.0.0.1");
    Lines lines{fd, {}};
    auto t0 = Clock::now();
    SendAll(fd, pr::Encode(pr::LoginRequest{uid}) + "\n");
    bool ok = lines.Until(pr::MsgId::Login).has_value();
    auto t1 = Clock::now();
    std::optional<pr::Json> reply;
    if (ok) {
      SendAll(fd, pr::Encode(pr::BestScoreRequest{uid, score += 10}) + "\n");
      reply = lines.Until(pr::MsgId::BestScore);
    }
    auto t2 = Clock::now();
    ::close(fd);
    bool ranked = ok && RankingGet(server.process->httpPort(), uid);
    auto t3 = Clock::now();
    // A login the server gave up on (closed), or a score it did not keep.
    if (!ok || !reply || (*reply)["state"] != 0 || !ranked) {
      ++failed;
    } else {
      logins.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      acks.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      rankings.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    // About one session every 20 ms, as players come and go.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  state.counters["failed_sessions"] = failed;
  state.counters["login_p50_ms"] = Percentile(logins, 0.5);
  state.counters["login_p99_ms"] = Percentile(logins, 0.99);
  state.counters["ack_p50_ms"] = Percentile(acks, 0.5);
  state.counters["ack_p99_ms"] = Percentile(acks, 0.99);
  state.counters["ranking_p99_ms"] = Percentile(rankings, 0.99);
  if (flood) {
    double seconds = flood->Seconds();
    state.counters["flood_sent_per_s"] = static_cast<double>(flood->sent) / seconds;
    state.counters["flood_written_per_s"] = static_cast<double>(flood->written) / seconds;
    state.counters["flood_refused_per_s"] = static_cast<double>(flood->refused) / seconds;
  }
  state.counters["server_rss_mb"] = server.ResidentMb();
}

}  // namespace

// QV_FLOOD_SESSIONS sets the player's sessions under the flood (1000): a server that
// makes each wait seconds needs fewer.
int main(int argc, char** argv) {
  const char* sessions = std::getenv("QV_FLOOD_SESSIONS");
  int flooded = sessions && *sessions ? std::atoi(sessions) : 1000;
  benchmark::RegisterBenchmark("PlayerSessions/quiet", [](benchmark::State& s) { PlayerSessions(s, false); })
      ->Iterations(300)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PlayerSessions/flood_4_addresses",
                               [](benchmark::State& s) { PlayerSessions(s, true); })
      ->Iterations(std::max(1, flooded))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  // No allowance per connection: every post reaches the storage's lanes.
  benchmark::RegisterBenchmark("PlayerSessions/flood_4_addresses_uncapped",
                               [](benchmark::State& s) { PlayerSessions(s, true, true); })
      ->Iterations(std::max(1, flooded))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
