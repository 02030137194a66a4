// The web side's figures with a million identities in SQLite: the rankings
// GET (top 30 and a mid-ranked caller's own rank) measured inside the server
// (parsed request to reply ready, p50 and p99) and over keep-alive from a
// client, beside the trivial health handler of the same server in the same run.
//
//   server_http_bench                    the Google Benchmark figures
//   server_http_bench --serve [PORT]     only serve (for wrk; see server_http_wrk.sh)
//
// QV_BENCH_DB names a database file to keep and reuse between runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

#include "server/http/http_service.h"
#include "server/log.h"
#include "server/storage/nickname.h"
#include "server/storage/sqlite_storage.h"
#include "server/storage/storage_worker.h"

namespace qv::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int kIdentities = 1'000'000;

std::string UidOf(int i) { return "bench-uid-" + std::to_string(i); }

// Endless scores as players make them: most end low, a few run far, in steps of 10.
std::optional<std::int64_t> ScoreOf(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 99);
  if (kind(rng) < 10) return std::nullopt;
  std::exponential_distribution<double> run(1.0 / 5000.0);
  return std::min<std::int64_t>(kMaxBestScore, std::llround(run(rng) / 10.0) * 10);
}

// Server-side times of one route, collected by the service's timing observer.
class Samples {
 public:
  void Add(std::chrono::nanoseconds t) {
    std::lock_guard lock(mutex);
    times.push_back(t.count());
  }
  void Clear() {
    std::lock_guard lock(mutex);
    times.clear();
  }
  double PercentileMicros(double p) {
    std::lock_guard lock(mutex);
    if (times.empty()) return 0;
    std::vector<std::int64_t> sorted = times;
    std::size_t at = std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()));
    std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
    return sorted[at] / 1000.0;
  }

 private:
  std::mutex mutex;  // the observer runs on the io threads
  std::vector<std::int64_t> times;
};

struct Bench {
  std::filesystem::path dir;
  std::string midUid;
  std::int64_t midRank = 0;
  net::io_context io{2};
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::unique_ptr<StorageWorker> worker;
  std::unique_ptr<HttpService> service;
  std::vector<std::thread> threads;
  Samples ranking, health;

  explicit Bench(std::uint16_t port = 0) {
    Log::SetMinLevel(LogLevel::Warning);
    std::string path;
    if (const char* keep = std::getenv("QV_BENCH_DB"); keep && *keep) {
      path = keep;
    } else {
      dir = std::filesystem::temp_directory_path() / ("qv_http_bench_" + std::to_string(getpid()));
      std::filesystem::create_directories(dir);
      path = (dir / "quivra.db").string();
    }
    bool fresh = !std::filesystem::exists(path);
    auto storage = std::make_unique<SqliteStorage>(path);
    storage->Migrate();
    if (fresh) {
      std::mt19937_64 rng(20261225);
      std::vector<SqliteStorage::ImportRow> rows;
      rows.reserve(kIdentities);
      for (int i = 0; i < kIdentities; ++i)
        rows.push_back({UidOf(i), DefaultNickname(i + 1), ScoreOf(rng)});
      storage->ImportIdentities(rows);
    }
    // A caller halfway down the ranking, found through the storage itself.
    std::int64_t scored = static_cast<std::int64_t>(kIdentities * 0.9);
    for (int i = 0; i < kIdentities; i += 101) {
      auto mine = storage->ScoreRankOf(UidOf(i));
      if (mine && std::abs(mine->rank - scored / 2) < scored / 50) {
        midUid = UidOf(i);
        midRank = mine->rank;
        break;
      }
    }
    worker = std::make_unique<StorageWorker>(std::move(storage));
    HttpConfig config;
    config.address = "127.0.0.1";
    config.port = port;
    service = std::make_unique<HttpService>(io, *worker, config);
    service->SetTimingObserver([this](std::string_view route, std::chrono::nanoseconds t) {
      if (route == "rank/score") ranking.Add(t);
      if (route == "health") health.Add(t);
    });
    std::string error;
    if (!service->Start(error)) {
      std::cerr << error << "\n";
      std::exit(1);
    }
    work.emplace(io.get_executor());
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
  }

  ~Bench() {
    service->Stop();
    worker.reset();
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

// One keep-alive connection, GET after GET.
void Drive(benchmark::State& state, const std::string& target, Samples& samples) {
  Bench& b = Shared();
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), b.service->Port()));
  socket.set_option(tcp::no_delay(true));
  beast::flat_buffer buffer;
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, "127.0.0.1");
  samples.Clear();
  for (auto _ : state) {
    http::write(socket, req);
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    if (res.result_int() != 200) {
      state.SkipWithError("unexpected status");
      break;
    }
    benchmark::DoNotOptimize(res.body().data());
  }
  state.counters["server_p50_us"] = samples.PercentileMicros(0.50);
  state.counters["server_p99_us"] = samples.PercentileMicros(0.99);
}

void BM_RankingGetMidRanked(benchmark::State& state) {
  Bench& b = Shared();
  Drive(state, "/game-api/api/rank/score/" + b.midUid + "/30", b.ranking);
  state.counters["caller_rank"] = static_cast<double>(b.midRank);
}
BENCHMARK(BM_RankingGetMidRanked)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_HealthGet(benchmark::State& state) { Drive(state, "/game-api/health", Shared().health); }
BENCHMARK(BM_HealthGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// What the storage's queries cost on their own, timed on the worker's thread.
template <class Query>
void StorageQuery(benchmark::State& state, Query query) {
  Bench& b = Shared();
  for (auto _ : state) {
    std::promise<double> done;
    auto seconds = done.get_future();
    b.worker->Submit(
        [&query](Storage& s) {
          auto start = std::chrono::steady_clock::now();
          query(s);
          return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        b.io.get_executor(), [&done](std::optional<double> t) { done.set_value(t.value_or(0)); });
    state.SetIterationTime(seconds.get());
  }
}

void BM_StorageScoreRanking30(benchmark::State& state) {
  StorageQuery(state, [](Storage& s) { benchmark::DoNotOptimize(s.ScoreRanking(30)); });
}
BENCHMARK(BM_StorageScoreRanking30)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

void BM_StorageScoreRankOfMid(benchmark::State& state) {
  StorageQuery(
      state, [uid = Shared().midUid](Storage& s) { benchmark::DoNotOptimize(s.ScoreRankOf(uid)); });
}
BENCHMARK(BM_StorageScoreRankOfMid)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);

}  // namespace
}  // namespace qv::server

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--serve") {
    std::uint16_t port = argc >= 3 ? static_cast<std::uint16_t>(std::atoi(argv[2])) : 0;
    // Blocked before the io threads start, so only sigwait below sees them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    qv::server::Bench bench(port);
    std::cout << "serving port=" << bench.service->Port() << " mid=" << bench.midUid
              << " rank=" << bench.midRank << std::endl;
    int signal = 0;
    sigwait(&set, &signal);
    std::cout << "server_p50_us rank=" << bench.ranking.PercentileMicros(0.5)
              << " p99=" << bench.ranking.PercentileMicros(0.99)
              << " health p50=" << bench.health.PercentileMicros(0.5) << std::endl;
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
