// Storage figures with a million identities: durable best-score posts, login
// look-ups, and the rankings page's query (top 30 and the rank of one
// identity), against counting the higher scores per request.
//
// SQLite always; PostgreSQL too when libpq's PG* variables name a server (run
// under pg_virtualenv for a throw-away one). The data set is built once per
// run, in one transaction: SQLite in a temporary folder (QV_BENCH_DB names a
// file to keep and reuse instead), PostgreSQL in a schema of its own.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "server/log.h"
#include "server/storage/nickname.h"
#include "server/storage/postgres_storage.h"
#include "server/storage/sqlite_storage.h"
#include "server/storage/uid_hash.h"

namespace qv::server {
namespace {

constexpr int kIdentities = 1'000'000;
constexpr const char* kPgSchema = "qv_storage_bench";

enum class Backend { Sqlite, Postgres };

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

std::vector<IdentityImport> MillionPlayers() {
  std::mt19937_64 rng(20261225);
  std::vector<IdentityImport> rows;
  rows.reserve(kIdentities);
  for (int i = 0; i < kIdentities; ++i)
    rows.push_back({UidOf(i), DefaultNickname(i + 1), ScoreOf(rng)});
  return rows;
}

void PgExec(const std::string& sql) {
  PGconn* conn = PQconnectdb("postgresql://");
  PQclear(PQexec(conn, "SET client_min_messages TO warning"));
  // On its own: VACUUM refuses to run inside the implicit transaction of a
  // multi-statement string.
  PGresult* r = PQexec(conn, sql.c_str());
  if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "%s", PQerrorMessage(conn));
  PQclear(r);
  PQfinish(conn);
}

struct Data {
  Backend backend;
  std::filesystem::path dir;
  std::string sqlitePath;
  std::string pgUri;
  std::unique_ptr<Storage> storage;
  std::string midUid;       // the identity halfway down the score ranking
  std::string lastZeroUid;  // the last of the big tie group at 0
  double buildSeconds = 0;

  explicit Data(Backend backend) : backend(backend) {
    Log::SetMinLevel(LogLevel::Warning);
    auto start = std::chrono::steady_clock::now();
    if (backend == Backend::Sqlite) {
      const char* keep = std::getenv("QV_BENCH_DB");
      if (keep && *keep) {
        sqlitePath = keep;
      } else {
        dir = std::filesystem::temp_directory_path() /
              ("qv_storage_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        sqlitePath = (dir / "quivra.db").string();
      }
      bool fresh = !std::filesystem::exists(sqlitePath);
      auto s = std::make_unique<SqliteStorage>(sqlitePath);
      s->Migrate();
      if (fresh) s->ImportIdentities(MillionPlayers());
      storage = std::move(s);
    } else {
      PgExec(std::string("DROP SCHEMA IF EXISTS ") + kPgSchema + " CASCADE");
      PgExec(std::string("CREATE SCHEMA ") + kPgSchema);
      pgUri = std::string("postgresql:///?options=-csearch_path%3D") + kPgSchema;
      auto s = std::make_unique<PostgresStorage>(pgUri);
      s->Migrate();
      s->ImportIdentities(MillionPlayers());
      PgExec(std::string("VACUUM ANALYZE ") + kPgSchema + ".identities, " + kPgSchema +
             ".rank_tree");
      storage = std::move(s);
    }
    buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    if (backend == Backend::Postgres) PgExec(std::string("DROP SCHEMA ") + kPgSchema + " CASCADE");
  }
};

std::map<Backend, std::unique_ptr<Data>>& AllData() {
  static std::map<Backend, std::unique_ptr<Data>> data;
  return data;
}

Data& Shared(Backend backend) {
  auto& d = AllData()[backend];
  if (!d) d = std::make_unique<Data>(backend);
  return *d;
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
// tree, the commit's flush to disk).
void PostBestScoreRaising(benchmark::State& state, Backend backend) {
  Data& d = Shared(backend);
  state.counters["build_s"] = d.buildSeconds;
  // Kept across the library's calibration runs (and above every stored best,
  // in a kept data set), so that every post raises.
  static std::map<Backend, std::mt19937_64> rngs;
  static std::map<Backend, std::int64_t> scores;
  auto& rng = rngs.try_emplace(backend, 1).first->second;
  auto& score = scores.try_emplace(backend, d.storage->ScoreRanking(1).at(0).score).first->second;
  std::uniform_int_distribution<int> who(0, kIdentities - 1);
  TimedLoop(state, [&] {
    benchmark::DoNotOptimize(d.storage->PostBestScore(UidOf(who(rng)), score += 10));
  });
}

// Raising posts of `group` identities written in one transaction, as the worker
// writes what waits; a group of 1 is one transaction a post, as before grouping.
// Items are posts.
void PostBestScoresGrouped(benchmark::State& state, Backend backend, int group) {
  Data& d = Shared(backend);
  static std::map<Backend, std::int64_t> scores;
  auto& score = scores.try_emplace(backend, d.storage->ScoreRanking(1).at(0).score).first->second;
  std::mt19937_64 rng(4 + group);
  std::uniform_int_distribution<int> who(0, kIdentities - 1);
  std::vector<ScorePost> posts(group);
  std::vector<double> micros;
  for (auto _ : state) {
    for (auto& p : posts) p = {UidOf(who(rng)), score += 10};
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(d.storage->PostBestScores(posts));
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  state.SetItemsProcessed(state.iterations() * group);
  ReportPercentiles(state, micros);
}

// The usual post: a run that did not beat the best changes nothing (one in
// ten identities has no score yet and does get a write).
void PostBestScoreNotRaising(benchmark::State& state, Backend backend) {
  Data& d = Shared(backend);
  std::mt19937_64 rng(2);
  std::uniform_int_distribution<int> who(0, kIdentities - 1);
  TimedLoop(state, [&] { benchmark::DoNotOptimize(d.storage->PostBestScore(UidOf(who(rng)), 0)); });
}

void FindIdentity(benchmark::State& state, Backend backend) {
  Data& d = Shared(backend);
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> who(0, kIdentities - 1);
  TimedLoop(state, [&] { benchmark::DoNotOptimize(d.storage->FindIdentity(UidOf(who(rng)))); });
}

// The rankings page: top 30 and the asking player's rank.
void RankingPage(benchmark::State& state, Backend backend, bool bigTie) {
  Data& d = Shared(backend);
  const std::string& uid = bigTie ? d.lastZeroUid : d.midUid;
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

// The reference: the same rank by counting the identities ahead, per request.
void RankByCountingReference(benchmark::State& state, Backend backend) {
  Data& d = Shared(backend);
  auto mine = d.storage->ScoreRankOf(d.midUid);
  std::string hash = UidHash(d.midUid);
  std::string score = std::to_string(mine->score);
  std::function<std::int64_t()> count;
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  PGconn* conn = nullptr;
  if (backend == Backend::Sqlite) {
    sqlite3_open_v2(d.sqlitePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT count(*) FROM identities WHERE best_score > ?1"
                       " OR (best_score = ?1 AND best_order < (SELECT best_order FROM identities"
                       " WHERE uid_hash = ?2))",
                       -1, &stmt, nullptr);
    count = [&] {
      std::int64_t n = -1;
      sqlite3_bind_int64(stmt, 1, mine->score);
      sqlite3_bind_text(stmt, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
      sqlite3_reset(stmt);
      return n;
    };
  } else {
    conn = PQconnectdb(d.pgUri.c_str());
    count = [&] {
      const char* values[] = {score.c_str(), hash.c_str()};
      PGresult* r = PQexecParams(conn,
                                 "SELECT count(*) FROM identities WHERE best_score > $1::bigint"
                                 " OR (best_score = $1::bigint AND best_order < (SELECT best_order"
                                 " FROM identities WHERE uid_hash = $2))",
                                 2, nullptr, values, nullptr, nullptr, 0);
      std::int64_t n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::stoll(PQgetvalue(r, 0, 0)) : -1;
      PQclear(r);
      return n;
    };
  }
  std::int64_t rank = 0;
  TimedLoop(state, [&] { rank = count() + 1; });
  state.counters["rank"] = static_cast<double>(rank);
  if (rank != mine->rank) state.SkipWithError("the counted rank differs from the tree's");
  if (stmt) sqlite3_finalize(stmt);
  if (db) sqlite3_close(db);
  if (conn) PQfinish(conn);
}

void Register(Backend backend, const std::string& name) {
  auto add = [&](const std::string& what, auto fn, double minTime) {
    benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(minTime);
  };
  add(
      "PostBestScoreRaising", [=](benchmark::State& s) { PostBestScoreRaising(s, backend); }, 2.0);
  for (int group : {1, 8, 64}) {
    add(
        "PostBestScoresGrouped/" + std::to_string(group),
        [=](benchmark::State& s) { PostBestScoresGrouped(s, backend, group); }, 2.0);
  }
  add(
      "PostBestScoreNotRaising", [=](benchmark::State& s) { PostBestScoreNotRaising(s, backend); },
      1.0);
  add(
      "FindIdentity", [=](benchmark::State& s) { FindIdentity(s, backend); }, 1.0);
  add(
      "RankingTop30AndMidRank", [=](benchmark::State& s) { RankingPage(s, backend, false); }, 1.0);
  add(
      "RankingTop30AndRankInBigTie", [=](benchmark::State& s) { RankingPage(s, backend, true); },
      1.0);
  add(
      "RankByCountingReference", [=](benchmark::State& s) { RankByCountingReference(s, backend); },
      1.0);
}

bool PostgresConfigured() {
  for (const char* name : {"PGHOST", "PGDATABASE", "PGPORT"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace
}  // namespace qv::server

int main(int argc, char** argv) {
  using namespace qv::server;
  Register(Backend::Sqlite, "Sqlite");
  if (PostgresConfigured()) Register(Backend::Postgres, "Postgres");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Close the databases while the log and libpq are still up.
  AllData().clear();
  benchmark::Shutdown();
  return 0;
}
