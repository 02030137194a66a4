// Storage figures on SQLite with a million identities: durable best-score
// posts, login look-ups, and the rankings page's query (top 30 and the rank of
// one identity), against counting the higher scores per request.
//
// The data set is built once per run, in one transaction, in a temporary
// folder (QV_BENCH_DB names a file to keep and reuse instead).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "server/log.h"
#include "server/storage/nickname.h"
#include "server/storage/sqlite_storage.h"
#include "server/storage/uid_hash.h"

namespace qv::server {
namespace {

constexpr int kIdentities = 1'000'000;

std::string UidOf(int i) { return "bench-uid-" + std::to_string(i); }

// Endless-mode scores: most players end low, a few run far; scores move in
// steps of 10, so ties are common. One in ten never posted a score, one in a
// hundred posted 0 (a tie group of about ten thousand).
std::optional<std::int64_t> ScoreOf(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 99);
  int k = kind(rng);
  if (k < 10) return std::nullopt;
  if (k == 10) return 0;
  std::exponential_distribution<double> run(1.0 / 5000.0);
  return std::min<std::int64_t>(kMaxBestScore, std::llround(run(rng) / 10.0) * 10);
}

struct Data {
  std::filesystem::path dir;
  std::string path;
  std::unique_ptr<SqliteStorage> storage;
  std::string midUid;       // the identity halfway down the score ranking
  std::string lastZeroUid;  // the last of the big tie group at 0
  double buildSeconds = 0;

  Data() {
    Log::SetMinLevel(LogLevel::Warning);
    const char* keep = std::getenv("QV_BENCH_DB");
    if (keep && *keep) {
      path = keep;
    } else {
      dir =
          std::filesystem::temp_directory_path() / ("qv_storage_bench_" + std::to_string(getpid()));
      path = (dir / "quivra.db").string();
    }
    bool fresh = !std::filesystem::exists(path);
    storage = std::make_unique<SqliteStorage>(path);
    storage->Migrate();
    if (fresh) {
      auto start = std::chrono::steady_clock::now();
      std::mt19937_64 rng(20261225);
      std::vector<SqliteStorage::ImportRow> rows;
      rows.reserve(kIdentities);
      for (int i = 0; i < kIdentities; ++i) {
        rows.push_back({UidOf(i), DefaultNickname(i + 1), ScoreOf(rng)});
      }
      storage->ImportIdentities(rows);
      buildSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The middle one by its rank, read through the storage itself.
    for (int i = 0; i < kIdentities && midUid.empty(); i += 997) {
      auto mine = storage->ScoreRankOf(UidOf(i));
      if (mine && mine->rank > kIdentities * 0.4 && mine->rank < kIdentities * 0.5) {
        midUid = UidOf(i);
      }
    }
    // Scores were ordered as imported: the last zero imported is last of its tie.
    for (int i = kIdentities - 1; i >= 0 && lastZeroUid.empty(); --i) {
      auto mine = storage->ScoreRankOf(UidOf(i));
      if (mine && mine->score == 0) lastZeroUid = UidOf(i);
    }
  }
  ~Data() {
    storage.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

Data& Shared() {
  static Data data;
  return data;
}

void ReportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

template <class Fn>
void TimedLoop(benchmark::State& state, Fn&& fn) {
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    fn();
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  state.SetItemsProcessed(state.iterations());
  ReportPercentiles(state, micros);
}

// Each post beats the identity's best: the full durable write (row, rank
// tree, fsync of the WAL).
void BM_PostBestScoreRaising(benchmark::State& state) {
  Data& d = Shared();
  if (d.buildSeconds > 0) state.counters["build_s"] = d.buildSeconds;
  // Kept across the library's calibration runs (and above every stored best,
  // in a kept data set), so that every post raises.
  static std::mt19937_64 rng(1);
  std::uniform_int_distribution<int> who(0, kIdentities - 1);
  static std::int64_t score = d.storage->ScoreRanking(1).at(0).score;
  TimedLoop(state, [&] {
    benchmark::DoNotOptimize(d.storage->PostBestScore(UidOf(who(rng)), score += 10));
  });
}
BENCHMARK(BM_PostBestScoreRaising)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The usual post: a run that did not beat the best changes nothing.
void BM_PostBestScoreNotRaising(benchmark::State& state) {
  Data& d = Shared();
  std::mt19937_64 rng(2);
  std::uniform_int_distribution<int> who(0, kIdentities - 1);
  TimedLoop(state, [&] {
    std::string uid = UidOf(who(rng));
    try {
      benchmark::DoNotOptimize(d.storage->PostBestScore(uid, 0));
    } catch (const StorageError&) {
    }
  });
}
BENCHMARK(BM_PostBestScoreNotRaising)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

void BM_FindIdentity(benchmark::State& state) {
  Data& d = Shared();
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> who(0, kIdentities - 1);
  TimedLoop(state, [&] { benchmark::DoNotOptimize(d.storage->FindIdentity(UidOf(who(rng)))); });
}
BENCHMARK(BM_FindIdentity)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

// The rankings page: top 30 and the asking player's rank.
void RankingPage(benchmark::State& state, const std::string& uid) {
  Data& d = Shared();
  if (uid.empty()) {
    state.SkipWithError("no identity of that kind in the data set");
    return;
  }
  std::int64_t rank = 0;
  TimedLoop(state, [&] {
    benchmark::DoNotOptimize(d.storage->ScoreRanking(30));
    rank = d.storage->ScoreRankOf(uid)->rank;
  });
  state.counters["rank"] = static_cast<double>(rank);
}
void BM_RankingTop30AndMidRank(benchmark::State& state) { RankingPage(state, Shared().midUid); }
BENCHMARK(BM_RankingTop30AndMidRank)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

void BM_RankingTop30AndRankInBigTie(benchmark::State& state) {
  RankingPage(state, Shared().lastZeroUid);
}
BENCHMARK(BM_RankingTop30AndRankInBigTie)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0);

// The reference: the same rank by counting the identities ahead, per request.
void BM_RankByCountingReference(benchmark::State& state) {
  Data& d = Shared();
  auto mine = d.storage->ScoreRankOf(d.midUid);
  sqlite3* db = nullptr;
  sqlite3_open_v2(d.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT count(*) FROM identities WHERE best_score > ?1"
                     " OR (best_score = ?1 AND best_order < (SELECT best_order FROM identities"
                     " WHERE uid_hash = ?2))",
                     -1, &stmt, nullptr);
  std::string midHash = UidHash(d.midUid);
  std::int64_t rank = 0;
  TimedLoop(state, [&] {
    sqlite3_bind_int64(stmt, 1, mine->score);
    sqlite3_bind_text(stmt, 2, midHash.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) rank = sqlite3_column_int64(stmt, 0) + 1;
    sqlite3_reset(stmt);
  });
  state.counters["rank"] = static_cast<double>(rank);
  if (rank != mine->rank) state.SkipWithError("the counted rank differs from the tree's");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_RankByCountingReference)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace qv::server

BENCHMARK_MAIN();
