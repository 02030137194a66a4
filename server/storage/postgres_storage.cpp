/*
 * Keeps identities, best scores, duels, shares and bans in PostgreSQL over one libpq connection.
 * Query runs prepared statements with text parameters, Simple runs fixed texts, and InTransaction
 * wraps groups of them with rollback and retry. A change to a ranked figure updates rank_tree in
 * the same transaction, so a rank comes from a few node sums instead of a count over all players.
 * Writers that need both lock identity rows first, in id order, and then tree rows in sorted
 * order, so they queue up instead of waiting in a circle. Migrate has to run before the rest,
 * since it makes the tables.
 */
#include "server/storage/postgres_storage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "server/log.h"
#include "server/storage/nickname.h"
#include "server/storage/uid_hash.h"

namespace qv::server {
namespace {

// Each entry brings the schema from version i to i + 1. Never edit one that
// has shipped: add the next. The same versions as the SQLite backend's.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE identities (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  uid_hash TEXT NOT NULL UNIQUE,  -- UidHash: the database never holds a UID
  nickname TEXT NOT NULL,
  nickname_key TEXT NOT NULL UNIQUE,
  renamed BOOLEAN NOT NULL DEFAULT FALSE,
  best_score BIGINT,
  best_order BIGINT,
  pk_count BIGINT NOT NULL DEFAULT 0,
  pk_victory BIGINT NOT NULL DEFAULT 0,
  pk_defeat BIGINT NOT NULL DEFAULT 0,
  created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX identities_by_score ON identities (best_score DESC, best_order)
  WHERE best_score IS NOT NULL;
CREATE INDEX identities_by_pk ON identities (pk_victory DESC, pk_count, id)
  WHERE pk_count > 0;
CREATE TABLE rank_tree (
  tree SMALLINT NOT NULL,
  bucket BIGINT NOT NULL,
  node BIGINT NOT NULL,
  n BIGINT NOT NULL,
  PRIMARY KEY (tree, bucket, node)
);
CREATE TABLE duels (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  battle_id BIGINT NOT NULL,
  winner_id BIGINT NOT NULL REFERENCES identities (id),
  loser_id BIGINT NOT NULL REFERENCES identities (id),
  recorded_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE TABLE shares (
  user_id BIGINT NOT NULL,
  share_type INTEGER NOT NULL,
  day BIGINT NOT NULL,
  recorded_at TIMESTAMPTZ NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, share_type, day)
);
CREATE SEQUENCE nickname_numbers;
CREATE SEQUENCE score_order;
)sql",
    // Nicknames clash on their confusable skeleton (NicknameSkeleton), filled in by
    // FillSkeletons; an older name whose skeleton an earlier one holds keeps none.
    R"sql(
ALTER TABLE identities ADD COLUMN nickname_skeleton TEXT;
CREATE UNIQUE INDEX identities_by_skeleton ON identities (nickname_skeleton);
)sql",
    // The daily limit per pair of identities counts a pair's recent duels.
    R"sql(
CREATE INDEX duels_by_pair ON duels (winner_id, loser_id, recorded_at);
)sql",
    // Bans: the banned identity's ranked figures wait here until it is unbanned.
    R"sql(
CREATE TABLE bans (
  identity_id BIGINT PRIMARY KEY REFERENCES identities (id),
  reason TEXT NOT NULL,
  banned_at TIMESTAMPTZ NOT NULL DEFAULT now(),
  best_score BIGINT,
  best_order BIGINT,
  pk_count BIGINT NOT NULL,
  pk_victory BIGINT NOT NULL,
  pk_defeat BIGINT NOT NULL
);
)sql",
};
// The version of a fully migrated database. It is the number of entries above, here 4, so adding
// an entry raises it by itself.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));
// The entry that brings version 1 to 2 adds the nickname_skeleton column. Migrate fills the column
// right after that entry, before it runs any later one.
constexpr int kSkeletonVersion = 2;

// Serialises migrations of every server on the database ("qvschema").
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7166535806283294061)";

// Carries the SQLSTATE, so that callers can tell a unique clash or a deadlock from other failures.
// It is empty when the failure came without a state from the server, as when the connection
// breaks.
class PgError : public StorageError {
 public:
  PgError(const std::string& message, std::string sqlstate)
      : StorageError(message), sqlstate(std::move(sqlstate)) {}
  std::string sqlstate;
};

// SQLSTATE unique_violation, which both renames turn into NicknameTaken.
constexpr const char* kUniqueViolation = "23505";

// Both states mean that the transaction lost against a concurrent one, not that its statements are
// wrong, so running it again from the top can succeed.
bool Retryable(const PgError& e) {
  return e.sqlstate == "40P01" || e.sqlstate == "40001";  // deadlock, serialisation failure
}

// Builds an array literal such as {3,7,12}, or {} for no values. One parameter then carries a list
// of any length, and the statement text stays the same, so it is prepared once.
std::string ArrayText(const std::vector<std::int64_t>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "}";
}

// Text array elements are quoted, so any byte but NUL travels intact.
std::string QuotedArrayText(const std::vector<std::string>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    // Without the quotes a comma, a brace or the word NULL inside a value would be read as array
    // syntax. Within them only the quote and the backslash need escaping: a"b goes out as "a\"b".
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// libpq hands out an empty text for NULL, and stoll throws on that, so a nullable column has to be
// checked with IsNull or coalesced in the SQL first.
std::int64_t ToInt(const char* text) { return std::stoll(text); }

// NOTICEs ("relation already exists, skipping") belong in the debug log, not
// on standard error.
void OnNotice(void*, const char* message) {
  std::string_view text(message);
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  QVS_LOG_DEBUG("storage: PostgreSQL says: " << text);
}

}  // namespace

// A statement parameter as text, which the server converts to the type the statement asks for. The
// implicit constructors let a call mix types in one braced list, as in {userId, shareType, day}.
// It cannot express NULL, so StoreRanked and Ban have a second statement for a missing score.
struct PostgresStorage::Param {
  Param(std::int64_t v) : value(std::to_string(v)) {}  // NOLINT: implicit on purpose
  Param(int v) : value(std::to_string(v)) {}           // NOLINT
  Param(std::string v) : value(std::move(v)) {}        // NOLINT
  Param(const char* v) : value(v) {}                   // NOLINT
  std::string value;
};

// Owns one PGresult and clears it once: a move leaves null behind, which PQclear ignores. The
// accessors expect the text format, where a boolean arrives as t or f and an integer as digits.
// Row and column are not checked here, so callers look at Rows() first.
class PostgresStorage::Result {
 public:
  explicit Result(PGresult* r) : r(r) {}
  ~Result() { PQclear(r); }
  Result(Result&& o) noexcept : r(std::exchange(o.r, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;

  int Rows() const { return PQntuples(r); }
  bool IsNull(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
  }
  std::int64_t Int(int row, int col) const { return ToInt(PQgetvalue(r, row, col)); }
  bool Bool(int row, int col) const { return PQgetvalue(r, row, col)[0] == 't'; }

 private:
  PGresult* r;
};

// Ends with an open UTF-8 connection or throws. The destructor does not run for an object whose
// constructor threw, so each failure path after the connect closes the connection itself.
PostgresStorage::PostgresStorage(const std::string& uri) {
  conn = PQconnectdb(uri.c_str());
  if (!conn) throw StorageError("postgresql: out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    // libpq's message names host and user, never the password.
    std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    conn = nullptr;
    throw StorageError("postgresql: cannot connect: " + message);
  }
  if (PQsetClientEncoding(conn, "UTF8") != 0) {
    PQfinish(conn);
    conn = nullptr;
    throw StorageError("postgresql: cannot use UTF8");
  }
  PQsetNoticeProcessor(conn, OnNotice, nullptr);
}

PostgresStorage::~PostgresStorage() {
  if (conn) PQfinish(conn);
}

// Called ahead of each statement that goes through Query or Simple. libpq marks a connection bad
// only after a call on it has failed, so the statement that meets the break still throws, which
// unwinds any transaction around it; the next call then reconnects.
void PostgresStorage::EnsureConnected() {
  if (PQstatus(conn) == CONNECTION_OK) return;
  // Prepared statements die with the session; a new one starts bare.
  prepared.clear();
  PQreset(conn);
  if (PQstatus(conn) != CONNECTION_OK) {
    throw StorageError(std::string("postgresql: connection lost: ") + PQerrorMessage(conn));
  }
  // The encoding belongs to the session, so it is set again. The notice processor belongs to the
  // PGconn and outlives the reset.
  PQsetClientEncoding(conn, "UTF8");
  QVS_LOG_WARN("storage: reconnected to PostgreSQL");
}

namespace {
// Takes over r and clears it, so the caller must not touch it afterwards. State and message are
// copied first, because both point into the result. r may be null when libpq ran out of memory;
// the connection's own message is used then.
[[noreturn]] void Throw(PGconn* conn, PGresult* r, const char* what) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
  std::string sqlstate = state ? state : "";
  PQclear(r);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  throw PgError(std::string("postgresql: ") + what + ": " + message, sqlstate);
}
}  // namespace

// Runs one statement with parameters, preparing it on first use in this session. The parameter
// types are left for the server to infer, which is why the SQL casts where the context does not
// settle them, as in $1::bigint[]. Any status but rows or a completed command throws a PgError.
PostgresStorage::Result PostgresStorage::Query(const char* sql, const std::vector<Param>& params) {
  EnsureConnected();
  auto it = prepared.find(sql);
  if (it == prepared.end()) {
    // Names count up from qv1 with the size of the cache. The cache may therefore be cleared only
    // together with the server's statements, on a new session or after DEALLOCATE ALL; otherwise a
    // name would be given out twice.
    std::string name = "qv" + std::to_string(prepared.size() + 1);
    PGresult* r = PQprepare(conn, name.c_str(), sql, static_cast<int>(params.size()), nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Throw(conn, r, "prepare");
    PQclear(r);
    it = prepared.emplace(sql, std::move(name)).first;
  }
  // These point into params, which has to stay unchanged until PQexecPrepared returns. The null
  // lengths and formats below tell libpq that each value is NUL-terminated text.
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p.value.c_str());
  PGresult* r = PQexecPrepared(conn, it->second.c_str(), static_cast<int>(values.size()),
                               values.data(), nullptr, nullptr, 0);
  auto status = PQresultStatus(r);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Throw(conn, r, "query");
  return Result(r);
}

// Fixed texts only (transaction control and migrations).
void PostgresStorage::Simple(const char* sql) {
  // PQexec takes several statements in one text, as the migrations need, where a prepared
  // statement holds just one.
  EnsureConnected();
  PGresult* r = PQexec(conn, sql);
  auto status = PQresultStatus(r);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Throw(conn, r, "statement");
  PQclear(r);
}

// Runs fn between begin and COMMIT and passes on its result. After a deadlock or serialisation
// failure it rolls back and runs fn again, five attempts in all, so fn has to set up its state
// afresh on each call and must not depend on running once. Any other exception, including one fn
// throws to give up, rolls back and goes on to the caller.
template <class Fn>
auto PostgresStorage::InTransaction(const char* begin, Fn&& fn) {
  for (int attempt = 1;; ++attempt) {
    Simple(begin);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Fn&>>) {
        fn();
        Simple("COMMIT");
        return;
      } else {
        // Held back until COMMIT has gone through: a COMMIT that fails lands in the catch below
        // like any other statement and may be retried.
        auto result = fn();
        Simple("COMMIT");
        return result;
      }
    } catch (const PgError& e) {
      // On a broken connection there is nothing to send: the server drops an open transaction
      // together with its session.
      if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, "ROLLBACK");
        PQclear(r);
      }
      // A lost connection has no retryable state and is passed on, since its COMMIT may have taken
      // effect before the link broke.
      if (!Retryable(e) || attempt >= 5) throw;
      QVS_LOG_DEBUG("storage: retrying a transaction: " << e.what());
    } catch (...) {
      if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, "ROLLBACK");
        PQclear(r);
      }
      throw;
    }
  }
}

// Brings the schema to kSchemaVersion in one transaction, so a failing step leaves the old version
// whole. Servers that start together queue on the advisory lock, which is released when the
// transaction ends; the later ones then read the new version and find nothing to do. A database at
// version 2 runs entries 2 and 3 and records versions 3 and 4.
void PostgresStorage::Migrate() {
  std::int64_t from = 0;
  InTransaction("BEGIN", [&] {
    Simple(kMigrationLock);
    Simple(
        "CREATE TABLE IF NOT EXISTS schema_version ("
        " version INTEGER PRIMARY KEY,"
        " applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    from = Query("SELECT coalesce(max(version), 0) FROM schema_version", {}).Int(0, 0);
    if (from > kSchemaVersion) {
      throw StorageError("postgresql: the database has schema version " + std::to_string(from) +
                         ", newer than this server's " + std::to_string(kSchemaVersion));
    }
    for (auto v = from; v < kSchemaVersion; ++v) {
      Simple(kMigrations[v]);
      if (v + 1 == kSkeletonVersion) FillSkeletons();
      Query("INSERT INTO schema_version (version) VALUES ($1)", {v + 1});
    }
  });
  // Statements prepared against an older schema would keep the old plans' columns.
  if (from < kSchemaVersion) {
    Simple("DEALLOCATE ALL");
    prepared.clear();
    QVS_LOG_INFO("storage: PostgreSQL schema migrated from " << from << " to " << kSchemaVersion);
  }
}

// Walks the names in id order, so of two that look alike the older one gets the skeleton. NOT
// EXISTS turns a clash into an UPDATE of no row; a unique violation would abort the whole
// migration. Rows left at NULL do not clash with each other, as a unique index treats NULLs as
// distinct.
void PostgresStorage::FillSkeletons() {
  Result r = Query("SELECT id, nickname FROM identities WHERE nickname_skeleton IS NULL ORDER BY id", {});
  std::size_t clashes = 0;
  for (int i = 0; i < r.Rows(); ++i) {
    // Under the migration lock; a name whose skeleton an earlier one holds is left without.
    Result set = Query(
        "UPDATE identities SET nickname_skeleton = $2 WHERE id = $1"
        " AND NOT EXISTS (SELECT 1 FROM identities WHERE nickname_skeleton = $2) RETURNING id",
        {r.Int(i, 0), NicknameSkeleton(r.Text(i, 1))});
    if (set.Rows() == 0) ++clashes;
  }
  if (clashes)
    QVS_LOG_WARN("storage: " << clashes << " nicknames look like an older one; they keep their names, unprotected");
}

Identity PostgresStorage::CreateIdentity(const std::string& uid) {
  // A renamed player may hold the next default name (or one that looks like it)
  // already: a unique key turns that insert into nothing, and the next number is tried.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // A sequence never hands out a number twice, not even after a rollback, so servers on one
    // database draw different numbers and gaps are normal.
    std::string nickname =
        DefaultNickname(Query("SELECT nextval('nickname_numbers')", {}).Int(0, 0));
    Result r = Query(
        "INSERT INTO identities (uid_hash, nickname, nickname_key, nickname_skeleton) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT DO NOTHING RETURNING id",
        {UidHash(uid), nickname, FoldNickname(nickname), NicknameSkeleton(nickname)});
    if (r.Rows() == 1) return Identity{uid, nickname, false};
    // DO NOTHING covers all the unique keys, so an empty answer means either a taken name or a
    // known uid. Only the first is worth another number.
    if (Query("SELECT 1 FROM identities WHERE uid_hash = $1", {UidHash(uid)}).Rows() > 0)
      throw StorageError("identity exists already");
  }
  throw StorageError("no free default nickname");
}

std::optional<Identity> PostgresStorage::FindIdentity(const std::string& uid) {
  // Because of the coalesce, a player without a score and one whose best is 0 look the same to the
  // caller.
  Result r = Query("SELECT nickname, renamed, coalesce(best_score, 0) FROM identities WHERE uid_hash = $1",
                   {UidHash(uid)});
  if (r.Rows() == 0) return std::nullopt;
  return Identity{uid, r.Text(0, 0), r.Bool(0, 1), r.Int(0, 2)};
}

RenameResult PostgresStorage::Rename(const std::string& uid, const std::string& nickname) {
  // One statement: a second server renaming the same identity waits for the
  // row and then finds it renamed; one taking the same name fails on the key.
  try {
    Result r = Query(
        "UPDATE identities SET nickname = $2, nickname_key = $3, nickname_skeleton = $4, renamed = TRUE"
        " WHERE uid_hash = $1 AND NOT renamed RETURNING id",
        {UidHash(uid), nickname, FoldNickname(nickname), NicknameSkeleton(nickname)});
    if (r.Rows() == 1) return RenameResult::Ok;
  } catch (const PgError& e) {
    if (e.sqlstate == kUniqueViolation) return RenameResult::NicknameTaken;
    throw;
  }
  // Reached when no row was changed. This read only tells the two reasons apart: no such identity,
  // or its one rename already used.
  Result r = Query("SELECT renamed FROM identities WHERE uid_hash = $1", {UidHash(uid)});
  return r.Rows() == 0 ? RenameResult::UnknownIdentity : RenameResult::AlreadyRenamed;
}

// Adds each delta to its node and creates nodes that have no row yet; a node that falls to 0 keeps
// its row. A node may occur only once per statement, because PostgreSQL refuses to update a row
// twice in one ON CONFLICT, so the updating callers pass Merged() deltas. Needs the transaction
// that changes the identities, or ranks and figures would part.
void PostgresStorage::ApplyRankDeltas(const std::vector<RankDelta>& deltas) {
  if (deltas.empty()) return;
  std::vector<std::int64_t> trees, buckets, nodes, ns;
  for (const auto& d : deltas) {
    trees.push_back(static_cast<std::int64_t>(d.at.tree));
    buckets.push_back(d.at.bucket);
    nodes.push_back(d.at.node);
    ns.push_back(d.delta);
  }
  // The deltas arrive sorted, so every transaction locks tree rows in one order.
  // Only a bulk rebuild sends more than a few hundred.
  constexpr std::size_t kChunk = 50000;
  if (deltas.size() > kChunk) {
    // 120,000 deltas go out as 50,000, 50,000 and 20,000. The calls share the caller's
    // transaction, so they take effect together or not at all.
    for (std::size_t at = 0; at < deltas.size(); at += kChunk) {
      ApplyRankDeltas(std::vector<RankDelta>(
          deltas.begin() + at, deltas.begin() + std::min(deltas.size(), at + kChunk)));
    }
    return;
  }
  Query(
      "INSERT INTO rank_tree (tree, bucket, node, n)"
      " SELECT * FROM unnest($1::smallint[], $2::bigint[], $3::bigint[], $4::bigint[])"
      " ON CONFLICT (tree, bucket, node) DO UPDATE SET n = rank_tree.n + EXCLUDED.n",
      {ArrayText(trees), ArrayText(buckets), ArrayText(nodes), ArrayText(ns)});
}

// Returns one sum per list, in the order of the lists, from a single query. A node that several
// lists want is fetched once, and a node without a row counts as 0. If node 4 holds 10 and node 6
// holds 3, the lists {4} and {4, 6, 7} give 10 and 13.
std::vector<std::int64_t> PostgresStorage::SumNodes(
    RankTree tree, std::int64_t bucket, const std::vector<std::vector<RankNode>>& lists) {
  std::set<std::int64_t> wanted;
  for (const auto& list : lists) {
    for (const auto& node : list) wanted.insert(node.node);
  }
  std::map<std::int64_t, std::int64_t> found;
  if (!wanted.empty()) {
    // One primary-key lookup per node, whatever the statistics say: a join or
    // node = ANY(…) let the generic plan scan the score tree's whole bucket
    // (13,000 rows at a million players), since most buckets are small.
    Result r = Query(
        "SELECT q.node, (SELECT r.n FROM rank_tree r"
        " WHERE r.tree = $1 AND r.bucket = $2 AND r.node = q.node)"
        " FROM unnest($3::bigint[]) AS q (node)",
        {static_cast<int>(tree), bucket,
         ArrayText(std::vector<std::int64_t>(wanted.begin(), wanted.end()))});
    for (int i = 0; i < r.Rows(); ++i) {
      if (!r.IsNull(i, 1)) found[r.Int(i, 0)] = r.Int(i, 1);
    }
  }
  std::vector<std::int64_t> sums;
  for (const auto& list : lists) {
    std::int64_t sum = 0;
    for (const auto& node : list) {
      auto it = found.find(node.node);
      if (it != found.end()) sum += it->second;
    }
    sums.push_back(sum);
  }
  return sums;
}

std::int64_t PostgresStorage::PostBestScore(const std::string& uid, std::int64_t score) {
  // Checked here because the group call answers a bad score with none, just as it does an unknown
  // identity, and the two should fail with different messages.
  if (score < 0 || score > kMaxBestScore) throw StorageError("score out of range");
  auto best = PostBestScores({{uid, score}}).front();
  if (!best) throw StorageError("unknown identity");
  return *best;
}

// Posts a group of scores and returns, in the same order, the best each identity holds after its
// post; a score out of range or an unknown uid gets none. A plain read first sorts out what cannot
// raise a best; one transaction then locks the other rows, replays the posts in order and writes
// each raised row once. For a player at 60, posts of 50, 80 and 70 return 60, 80 and 80.
std::vector<std::optional<std::int64_t>> PostgresStorage::PostBestScores(
    const std::vector<ScorePost>& posts) {
  std::vector<std::string> keys(posts.size());
  std::vector<std::string> asked;
  for (std::size_t i = 0; i < posts.size(); ++i) {
    // The key stays empty for a score out of range, and the tests on keys[i].empty() below skip
    // that post from then on.
    if (posts[i].score < 0 || posts[i].score > kMaxBestScore) continue;
    keys[i] = UidHash(posts[i].uid);
    asked.push_back(keys[i]);
  }
  if (asked.empty()) return std::vector<std::optional<std::int64_t>>(posts.size());
  // Most runs do not beat the best. A best never falls, so a plain read that
  // finds it at or above the score is final: no transaction, no row lock.
  std::map<std::string, std::optional<std::int64_t>> known;  // uid hash → best, for the known
  {
    Result r = Query("SELECT uid_hash, best_score FROM identities WHERE uid_hash = ANY($1::text[])",
                     {QuotedArrayText(asked)});
    for (int i = 0; i < r.Rows(); ++i)
      known[r.Text(i, 0)] = r.IsNull(i, 1) ? std::nullopt : std::optional(r.Int(i, 1));
  }
  std::vector<std::string> raising;
  for (std::size_t i = 0; i < posts.size(); ++i) {
    auto it = known.find(keys[i]);
    // No best yet is beaten by any valid score, 0 included. A uid with several raising posts is
    // listed several times, which = ANY does not mind.
    if (!keys[i].empty() && it != known.end() && (!it->second || *it->second < posts[i].score))
      raising.push_back(keys[i]);
  }
  if (raising.empty()) {
    std::vector<std::optional<std::int64_t>> out(posts.size());
    for (std::size_t i = 0; i < posts.size(); ++i)
      if (auto it = known.find(keys[i]); !keys[i].empty() && it != known.end()) out[i] = it->second;
    return out;
  }
  return InTransaction("BEGIN", [&] {
    std::vector<std::optional<std::int64_t>> out(posts.size());
    // The group's rows locked in id order, as every other writer locks them.
    struct Row {
      std::int64_t id;
      std::optional<std::int64_t> best;
      // Means something only while best is set: on a tie, the lower order ranks first.
      std::int64_t order;
      bool raised;
    };
    std::map<std::string, Row> rows;
    {
      Result r = Query(
          "SELECT uid_hash, id, best_score, best_order FROM identities"
          " WHERE uid_hash = ANY($1::text[]) ORDER BY id FOR UPDATE",
          {QuotedArrayText(raising)});
      for (int i = 0; i < r.Rows(); ++i) {
        Row row{r.Int(i, 1), std::nullopt, 0, false};
        if (!r.IsNull(i, 2)) row.best = r.Int(i, 2), row.order = r.Int(i, 3);
        rows[r.Text(i, 0)] = row;
      }
    }
    // Which posts raise, taken in order as if posted one by one.
    std::vector<std::size_t> raises;
    std::map<std::string, std::optional<std::int64_t>> running;
    for (std::size_t i = 0; i < posts.size(); ++i) {
      auto it = rows.find(keys[i]);
      if (keys[i].empty() || it == rows.end()) {
        // This identity was not locked, since no post here beats the best read earlier, so that
        // value is the answer.
        if (auto k = known.find(keys[i]); !keys[i].empty() && k != known.end()) out[i] = k->second;
        continue;
      }
      // Starts from the locked value, which another server may have raised since the plain read,
      // and then carries this group's own raises on to its later posts.
      auto& best = running.try_emplace(keys[i], it->second.best).first->second;
      if (best && *best >= posts[i].score) {
        out[i] = best;
        continue;
      }
      best = posts[i].score;
      out[i] = best;
      raises.push_back(i);
    }
    // Happens when the bests rose between the plain read and the lock. The transaction then
    // commits without having written anything.
    if (raises.empty()) return out;
    // Their orders in one query, handed out in post order; then the tree changes and
    // every row's last value, written in one statement.
    std::vector<std::int64_t> orders;
    {
      Result r = Query("SELECT nextval('score_order') FROM generate_series(1, $1)",
                       {static_cast<std::int64_t>(raises.size())});
      for (int i = 0; i < r.Rows(); ++i) orders.push_back(r.Int(i, 0));
    }
    if (orders.size() != raises.size()) throw StorageError("postgresql: score orders missing");
    // SQL promises no row order here, so the numbers are sorted before use. A lower order wins a
    // tie, and of two equal scores in the group the one posted first has to get it.
    std::sort(orders.begin(), orders.end());
    RankDeltas deltas;
    // Moves the player's count from the old score to the new one. From 60 to 80 that is -1 at 61
    // and in ties bucket 60, then +1 at 81 and in bucket 80. A player raised again to 90 in the
    // same group leaves 80 with the order just given, so the step in between cancels out.
    for (std::size_t k = 0; k < raises.size(); ++k) {
      Row& row = rows[keys[raises[k]]];
      std::int64_t score = posts[raises[k]].score;
      if (row.best) {
        deltas.Add(RankTree::Score, 0, *row.best + 1, -1);
        deltas.Add(RankTree::ScoreTies, *row.best, TieIndex(row.order), -1);
      }
      deltas.Add(RankTree::Score, 0, score + 1, +1);
      deltas.Add(RankTree::ScoreTies, score, TieIndex(orders[k]), +1);
      row.best = score;
      row.order = orders[k];
      row.raised = true;
    }
    // One entry for each raised row, with its last value. If an id came twice, UPDATE ... FROM
    // would apply just one of its rows, and which one is not defined.
    std::vector<std::int64_t> ids, scores, newOrders;
    for (const auto& [key, row] : rows) {
      if (!row.raised) continue;
      ids.push_back(row.id);
      scores.push_back(*row.best);
      newOrders.push_back(row.order);
    }
    Query(
        "UPDATE identities AS i SET best_score = u.score, best_order = u.ord"
        " FROM unnest($1::bigint[], $2::bigint[], $3::bigint[]) AS u (id, score, ord)"
        " WHERE i.id = u.id",
        {ArrayText(ids), ArrayText(scores), ArrayText(newOrders)});
    ApplyRankDeltas(deltas.Merged());
    return out;
  });
}

std::vector<ScoreEntry> PostgresStorage::ScoreRanking(int n) {
  // A negative n becomes 0 and gives an empty list. Equal scores are listed by best_order, earlier
  // first, and still get different places, which is how ScoreRankOf counts them too.
  n = std::clamp(n, 0, kMaxRankingLength);
  Result r = Query(
      "SELECT nickname, best_score FROM identities WHERE best_score IS NOT NULL"
      " ORDER BY best_score DESC, best_order LIMIT $1",
      {n});
  std::vector<ScoreEntry> out;
  for (int i = 0; i < r.Rows(); ++i) out.push_back({r.Text(i, 0), r.Int(i, 1), i + 1});
  return out;
}

std::optional<ScoreEntry> PostgresStorage::ScoreRankOf(const std::string& uid) {
  // One snapshot for the entry, the tree and the ties.
  return InTransaction(
      "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&]() -> std::optional<ScoreEntry> {
        Result me =
            Query("SELECT nickname, best_score, best_order FROM identities WHERE uid_hash = $1",
                  {UidHash(uid)});
        // A known player without a score has no rank and gets none, just like an unknown uid.
        if (me.Rows() == 0 || me.IsNull(0, 1)) return std::nullopt;
        ScoreEntry entry{me.Text(0, 0), me.Int(0, 1), 0};
        auto sums = SumNodes(RankTree::Score, 0,
                             {{RankTotalNode(RankTree::Score, 0)},
                              RankPrefixNodes(RankTree::Score, 0, entry.score + 1)});
        // Ties: whole blocks before this one from the tree, then this block's rows.
        std::int64_t order = me.Int(0, 2);
        // Orders are counted in blocks of 2^14. For order 40,000 the tree gives the two whole
        // blocks 0 to 32,767, and the query below counts only the rows from 32,768 to 39,999.
        // However many players tie, it reads at most one block of rows.
        std::int64_t earlierTies =
            SumNodes(RankTree::ScoreTies, entry.score,
                     {RankPrefixNodes(RankTree::ScoreTies, entry.score, TieIndex(order) - 1)})[0];
        earlierTies += Query(
                           "SELECT count(*) FROM identities WHERE best_score = $1"
                           " AND best_order >= $2 AND best_order < $3",
                           {entry.score, (TieIndex(order) - 1) << kTieBlockShift, order})
                           .Int(0, 0);
        // All players with a score, less those at or below this one, plus the earlier ties, plus
        // one. With 100 players, 70 of them at or below this score and 4 earlier ties, the rank is
        // 100 - 70 + 4 + 1 = 35. The 70 include the player and all ties, which is why the earlier
        // ones are added back.
        entry.rank = sums[0] - sums[1] + earlierTies + 1;
        return entry;
      });
}

// Writes the duel, both players' counters and the tree changes in one transaction. Returns false,
// with nothing written, when the pair already has pairLimitPerDay duels in the last 24 hours,
// whoever won them; a limit of 0 or less switches the check off. Throws when both sides are one
// identity or when either is unknown.
bool PostgresStorage::RecordDuel(const DuelRecord& record) {
  if (record.winnerUid == record.loserUid) throw StorageError("a duel needs two identities");
  std::string winnerHash = UidHash(record.winnerUid);
  return InTransaction("BEGIN", [&] {
    // Both rows locked in id order, whichever side another server starts from.
    Result sides = Query(
        "SELECT id, uid_hash, pk_count, pk_victory, pk_defeat FROM identities"
        " WHERE uid_hash = $1 OR uid_hash = $2 ORDER BY id FOR UPDATE",
        {winnerHash, UidHash(record.loserUid)});
    if (sides.Rows() != 2) throw StorageError("unknown identity in a duel");
    std::int64_t winnerId = 0, loserId = 0;
    RankDeltas deltas;
    for (int i = 0; i < 2; ++i) {
      bool won = sides.Text(i, 1) == winnerHash;
      std::int64_t id = sides.Int(i, 0), count = sides.Int(i, 2), victory = sides.Int(i, 3);
      (won ? winnerId : loserId) = id;
      // The duel count is a position in the PkDuels tree, so the new one has to stay below
      // kRankDomain. Wins never exceed duels, so this check covers them as well.
      if (count + 1 >= kRankDomain) throw StorageError("duel count out of range");
      // A player without duels is in neither tree, so a first duel has nothing to take out.
      if (count > 0) {
        deltas.Add(RankTree::PkWins, 0, victory + 1, -1);
        deltas.Add(RankTree::PkDuels, victory, count, -1);
      }
      // A winner with 3 wins in 5 duels moves from 4 to 5 in PkWins, and from 5 in bucket 3 to 6
      // in bucket 4 of PkDuels. A loser with the same figures stays at 4 in PkWins and moves from
      // 5 to 6 within bucket 3.
      deltas.Add(RankTree::PkWins, 0, victory + (won ? 1 : 0) + 1, +1);
      deltas.Add(RankTree::PkDuels, victory + (won ? 1 : 0), count + 1, +1);
    }
    // The pair's rows are locked: another server recording the same pair waits here.
    if (record.pairLimitPerDay > 0 &&
        Query("SELECT count(*) FROM duels WHERE ((winner_id = $1 AND loser_id = $2)"
              " OR (winner_id = $2 AND loser_id = $1)) AND recorded_at > now() - interval '24 hours'",
              {winnerId, loserId})
                .Int(0, 0) >= record.pairLimitPerDay)
      return false;
    Query("INSERT INTO duels (battle_id, winner_id, loser_id) VALUES ($1, $2, $3)",
          {record.battleId, winnerId, loserId});
    Query(
        "UPDATE identities SET pk_count = pk_count + 1,"
        " pk_victory = pk_victory + CASE WHEN id = $1 THEN 1 ELSE 0 END,"
        " pk_defeat = pk_defeat + CASE WHEN id = $2 THEN 1 ELSE 0 END"
        " WHERE id = $1 OR id = $2",
        {winnerId, loserId});
    ApplyRankDeltas(deltas.Merged());
    return true;
  });
}

std::vector<PkEntry> PostgresStorage::PkRanking(int n) {
  // The id settles what wins and duels leave equal, so the list and its cut at n come out the same
  // on each call.
  n = std::clamp(n, 0, kMaxRankingLength);
  Result r = Query(
      "SELECT nickname, pk_count, pk_victory, pk_defeat FROM identities WHERE pk_count > 0"
      " ORDER BY pk_victory DESC, pk_count, id LIMIT $1",
      {n});
  std::vector<PkEntry> out;
  for (int i = 0; i < r.Rows(); ++i) AppendPkRow(out, {r.Text(i, 0), r.Int(i, 1), r.Int(i, 2), r.Int(i, 3)});
  return out;
}

std::optional<PkEntry> PostgresStorage::PkRankOf(const std::string& uid) {
  return InTransaction(
      "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&]() -> std::optional<PkEntry> {
        Result me = Query(
            "SELECT nickname, pk_count, pk_victory, pk_defeat FROM identities WHERE uid_hash = $1",
            {UidHash(uid)});
        // Players without duels are not in the trees and so have no rank.
        if (me.Rows() == 0 || me.Int(0, 1) == 0) return std::nullopt;
        PkEntry entry{me.Text(0, 0), me.Int(0, 1), me.Int(0, 2), me.Int(0, 3), 0};
        // Better: more wins, or as many wins in fewer duels.
        auto wins = SumNodes(RankTree::PkWins, 0,
                             {{RankTotalNode(RankTree::PkWins, 0)},
                              RankPrefixNodes(RankTree::PkWins, 0, entry.pkVictory + 1)});
        auto fewer =
            SumNodes(RankTree::PkDuels, entry.pkVictory,
                     {RankPrefixNodes(RankTree::PkDuels, entry.pkVictory, entry.pkCount - 1)});
        // Players with equal wins and equal duels share a rank, as neither is counted ahead of the
        // other. With 40 ranked players, 30 of them at or below this one's wins and 2 with the
        // same wins in fewer duels, the rank is 40 - 30 + 2 + 1 = 13.
        entry.rank = wins[0] - wins[1] + fewer[0] + 1;
        return entry;
      });
}

bool PostgresStorage::HasShared(std::int64_t userId, int shareType, std::int64_t day) {
  return Query("SELECT 1 FROM shares WHERE user_id = $1 AND share_type = $2 AND day = $3",
               {userId, shareType, day})
             .Rows() == 1;
}

// True only for the first record of this user, type and day. The primary key decides, so of two
// servers recording it at once just one gets true.
bool PostgresStorage::RecordShare(std::int64_t userId, int shareType, std::int64_t day) {
  return Query(
             "INSERT INTO shares (user_id, share_type, day) VALUES ($1, $2, $3)"
             " ON CONFLICT (user_id, share_type, day) DO NOTHING RETURNING 1",
             {userId, shareType, day})
             .Rows() == 1;
}

// Inserts the rows in batches but in a single transaction: a uid or nickname that is already
// there, or a score out of range, throws and undoes the whole import. Unlike CreateIdentity, the
// INSERT has no ON CONFLICT to step around a clash.
void PostgresStorage::ImportIdentities(const std::vector<ImportRow>& rows) {
  InTransaction("BEGIN", [&] {
    constexpr std::size_t kBatch = 5000;
    for (std::size_t at = 0; at < rows.size(); at += kBatch) {
      std::size_t end = std::min(rows.size(), at + kBatch);
      std::vector<std::string> hashes, names, keys, skeletons;
      // Written by hand because ArrayText cannot hold NULL. Each row adds one entry to all six
      // arrays, since unnest pairs them up by position.
      std::string scores = "{", orders = "{";
      std::int64_t scored = 0;
      // Only rows with a score take an order, so the sequence is asked for just that many numbers
      // and next walks through them.
      for (std::size_t i = at; i < end; ++i) scored += rows[i].bestScore ? 1 : 0;
      Result seq = Query("SELECT nextval('score_order') FROM generate_series(1, $1)", {scored});
      int next = 0;
      for (std::size_t i = at; i < end; ++i) {
        const auto& row = rows[i];
        hashes.push_back(UidHash(row.uid));
        names.push_back(row.nickname);
        keys.push_back(FoldNickname(row.nickname));
        skeletons.push_back(NicknameSkeleton(row.nickname));
        if (i > at) scores += ',', orders += ',';
        if (row.bestScore) {
          if (*row.bestScore < 0 || *row.bestScore > kMaxBestScore) {
            throw StorageError("score out of range");
          }
          scores += std::to_string(*row.bestScore);
          orders += seq.Text(next++, 0);
        } else {
          scores += "NULL";
          orders += "NULL";
        }
      }
      Query(
          "INSERT INTO identities (uid_hash, nickname, nickname_key, nickname_skeleton, best_score, best_order)"
          " SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::bigint[], $6::bigint[])",
          {QuotedArrayText(hashes), QuotedArrayText(names), QuotedArrayText(keys), QuotedArrayText(skeletons),
           scores + "}", orders + "}"});
    }
    // The inserts left the trees alone, so they are rebuilt before the commit makes the new scores
    // visible.
    RebuildRankTreesLocked();
  });
}

void PostgresStorage::RebuildRankTrees() {
  InTransaction("BEGIN", [&] { RebuildRankTreesLocked(); });
}

// Counts all four trees afresh from identities. It needs an open transaction, because the table
// lock lasts until its end; plain readers go on seeing the old trees until the commit. Banned
// players need no special case, as Ban has moved their figures out of identities. The positions
// have to match those that AddRanked and the posting code use, or later deltas would hit the wrong
// nodes.
void PostgresStorage::RebuildRankTreesLocked() {
  // Writers wait until the new trees are in.
  Simple("LOCK TABLE identities, rank_tree IN EXCLUSIVE MODE");
  Simple("DELETE FROM rank_tree");
  std::vector<std::pair<std::int64_t, std::int64_t>> scores;
  {
    Result r = Query(
        "SELECT best_score, count(*) FROM identities WHERE best_score IS NOT NULL"
        " GROUP BY best_score",
        {});
    for (int i = 0; i < r.Rows(); ++i) scores.emplace_back(r.Int(i, 0) + 1, r.Int(i, 1));
  }
  ApplyRankDeltas(BuildRankTree(RankTree::Score, 0, scores));
  static_assert(kTieBlockShift == 14, "the query below shifts by it");
  {
    Result r = Query(
        "SELECT best_score, best_order >> 14, count(*) FROM identities"
        " WHERE best_score IS NOT NULL GROUP BY 1, 2 ORDER BY 1, 2",
        {});
    std::vector<RankDelta> nodes;
    // Rows come sorted by score, so a run of equal scores is one ties bucket. The inner loop moves
    // i on to the first row of the next score, which is why the outer one has no step.
    for (int i = 0; i < r.Rows();) {
      std::int64_t score = r.Int(i, 0);
      std::vector<std::pair<std::int64_t, std::int64_t>> counts;
      for (; i < r.Rows() && r.Int(i, 0) == score; ++i) {
        counts.emplace_back(r.Int(i, 1) + 1, r.Int(i, 2));
      }
      auto tree = BuildRankTree(RankTree::ScoreTies, score, counts);
      nodes.insert(nodes.end(), tree.begin(), tree.end());
    }
    // The buckets are gathered and sent together, so thousands of different scores do not turn
    // into as many statements.
    ApplyRankDeltas(nodes);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> wins;
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> duels;
  {
    Result r = Query(
        "SELECT pk_victory, pk_count, count(*) FROM identities WHERE pk_count > 0"
        " GROUP BY pk_victory, pk_count ORDER BY pk_victory, pk_count",
        {});
    for (int i = 0; i < r.Rows(); ++i) {
      std::int64_t victory = r.Int(i, 0);
      // Players with equal wins but different duel counts add up in one PkWins entry, while duels
      // keeps them apart. 2 players with 3 wins in 5 duels and 1 with 3 wins in 7 give 3 players
      // at position 4, and 5: 2 and 7: 1 in bucket 3.
      if (wins.empty() || wins.back().first != victory + 1) wins.emplace_back(victory + 1, 0);
      wins.back().second += r.Int(i, 2);
      duels[victory].emplace_back(r.Int(i, 1), r.Int(i, 2));
    }
  }
  ApplyRankDeltas(BuildRankTree(RankTree::PkWins, 0, wins));
  for (const auto& [victory, counts] : duels) {
    ApplyRankDeltas(BuildRankTree(RankTree::PkDuels, victory, counts));
  }
  // Fresh statistics for the planner after a bulk change.
  Simple("ANALYZE identities");
  Simple("ANALYZE rank_tree");
}

// ---- operators' side ----

namespace {

// One row per identity, joined with its ban if there is one, in the column order that ReadFigures
// relies on. While a ban lasts, the figures on the identity row hold only what arrived since, so
// the kept best score is shown and the duel counts of both are added. Without a ban, the reason is
// empty and its time 0.
constexpr const char* kFiguresColumns =
    "SELECT i.uid_hash, i.nickname, i.renamed, b.identity_id IS NOT NULL,"
    " CASE WHEN b.identity_id IS NULL THEN i.best_score ELSE b.best_score END,"
    " CASE WHEN b.identity_id IS NULL THEN i.pk_count ELSE b.pk_count + i.pk_count END,"
    " CASE WHEN b.identity_id IS NULL THEN i.pk_victory ELSE b.pk_victory + i.pk_victory END,"
    " CASE WHEN b.identity_id IS NULL THEN i.pk_defeat ELSE b.pk_defeat + i.pk_defeat END,"
    " extract(epoch FROM i.created_at)::bigint, coalesce(b.reason, ''),"
    " coalesce(extract(epoch FROM b.banned_at)::bigint, 0)"
    " FROM identities i LEFT JOIN bans b ON b.identity_id = i.id";

}  // namespace

// Reads the ranked figures and locks the row until the transaction ends, so it has to be called
// within InTransaction. Ban, Unban, ResetScores, a raised score and a duel for one identity thus
// follow one another, and each works from the figures the last one left.
std::optional<PostgresStorage::RankedRow> PostgresStorage::LockRanked(const std::string& uidHash) {
  Result r = Query(
      "SELECT id, best_score, best_order, pk_count, pk_victory, pk_defeat FROM identities"
      " WHERE uid_hash = $1 FOR UPDATE",
      {uidHash});
  if (r.Rows() == 0) return std::nullopt;
  RankedRow row;
  row.id = r.Int(0, 0);
  if (!r.IsNull(0, 1)) row.figures.bestScore = r.Int(0, 1), row.figures.bestOrder = r.Int(0, 2);
  row.figures.pkCount = r.Int(0, 3);
  row.figures.pkVictory = r.Int(0, 4);
  row.figures.pkDefeat = r.Int(0, 5);
  return row;
}

// Overwrites the ranked columns only. The caller has to send the matching tree deltas in the same
// transaction, or the ranks would no longer fit the figures. Score and order are set or cleared as
// a pair.
void PostgresStorage::StoreRanked(std::int64_t id, const RankedFigures& f) {
  if (f.bestScore) {
    Query(
        "UPDATE identities SET best_score = $2, best_order = $3, pk_count = $4, pk_victory = $5,"
        " pk_defeat = $6 WHERE id = $1",
        {id, *f.bestScore, f.bestOrder, f.pkCount, f.pkVictory, f.pkDefeat});
  } else {
    Query(
        "UPDATE identities SET best_score = NULL, best_order = NULL, pk_count = $2, pk_victory = "
        "$3,"
        " pk_defeat = $4 WHERE id = $1",
        {id, f.pkCount, f.pkVictory, f.pkDefeat});
  }
}

// Tries the most exact reading first: a uid tag, then the nickname as stored, then its folded key
// or skeleton. The first step that finds something answers with at most 10 uid hashes in id order,
// so callers have to be ready for several, and for none.
std::vector<std::string> PostgresStorage::FindIdentityKeys(const std::string& nicknameOrTag) {
  std::vector<std::string> out;
  if (auto prefix = UidTagPrefix(nicknameOrTag)) {
    // A hash prefix: the range [prefix, prefix + "g") holds every hash that starts with it.
    Result r = Query(
        "SELECT uid_hash FROM identities WHERE uid_hash >= $1 AND uid_hash < $2"
        " ORDER BY id LIMIT 10",
        {*prefix, *prefix + "g"});
    for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
    if (!out.empty()) return out;  // else perhaps a nickname that looks like a tag
  }
  // Exactly as stored first: a skeleton may also fit older names that read alike.
  Result exact = Query("SELECT uid_hash FROM identities WHERE nickname = $1 ORDER BY id LIMIT 10",
                       {nicknameOrTag});
  for (int i = 0; i < exact.Rows(); ++i) out.push_back(exact.Text(i, 0));
  if (!out.empty()) return out;
  Result r = Query(
      "SELECT uid_hash FROM identities WHERE nickname_key = $1 OR nickname_skeleton = $2 ORDER BY "
      "id LIMIT 10",
      {FoldNickname(nicknameOrTag), NicknameSkeleton(nicknameOrTag)});
  for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
  return out;
}

std::optional<IdentityFigures> PostgresStorage::Figures(const std::string& uidHash) {
  static const std::string sql = std::string(kFiguresColumns) + " WHERE i.uid_hash = $1";
  Result r = Query(sql.c_str(), {uidHash});
  if (r.Rows() == 0) return std::nullopt;
  return ReadFigures(r, 0);
}

// Calls visit for each identity in id order while the transaction is open, fetching 1000 rows at a
// time. visit must not start a transaction on this storage: it shares the connection, and the
// inner COMMIT would end the snapshot and close the cursor. An exception from visit rolls back and
// ends the export.
void PostgresStorage::ForEachIdentity(const std::function<void(const IdentityFigures&)>& visit) {
  // A cursor in one snapshot: the export is consistent and never held in memory whole.
  InTransaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    static const std::string declare =
        "DECLARE qv_export NO SCROLL CURSOR FOR " + std::string(kFiguresColumns) + " ORDER BY i.id";
    Simple(declare.c_str());
    while (true) {
      // FETCH cannot be prepared: a fixed text through PQexec.
      PGresult* raw = PQexec(conn, "FETCH 1000 FROM qv_export");
      if (PQresultStatus(raw) != PGRES_TUPLES_OK) Throw(conn, raw, "fetch");
      Result r(raw);
      if (r.Rows() == 0) break;
      for (int i = 0; i < r.Rows(); ++i) visit(ReadFigures(r, i));
    }
    Simple("CLOSE qv_export");
  });
}

StorageStats PostgresStorage::Stats() {
  // Subqueries of one statement see one snapshot, so the numbers fit together. The figures kept in
  // bans are not on the identity rows, so the score and duel counts leave them out.
  Result r = Query(
      "SELECT (SELECT count(*) FROM identities), (SELECT count(*) FROM bans),"
      " (SELECT count(*) FROM identities WHERE best_score IS NOT NULL),"
      " (SELECT count(*) FROM identities WHERE pk_count > 0), (SELECT count(*) FROM duels),"
      " (SELECT count(*) FROM shares), (SELECT max(best_score) FROM identities)",
      {});
  StorageStats stats;
  stats.identities = r.Int(0, 0);
  stats.banned = r.Int(0, 1);
  stats.withScore = r.Int(0, 2);
  stats.withDuels = r.Int(0, 3);
  stats.duels = r.Int(0, 4);
  stats.shares = r.Int(0, 5);
  // max is NULL while nobody has a score, and topScore then keeps its default.
  if (!r.IsNull(0, 6)) stats.topScore = r.Int(0, 6);
  return stats;
}

// Moves the ranked figures from the identity row into bans and takes them out of the trees, so the
// rankings need no test for bans. Returns false, with nothing changed, if the identity is banned
// already; an unknown one throws.
bool PostgresStorage::Ban(const std::string& uidHash, const std::string& reason) {
  return InTransaction("BEGIN", [&]() -> bool {
    auto row = LockRanked(uidHash);
    if (!row) throw StorageError("unknown identity");
    // LockRanked holds the identity row, so no other Ban of it can come between this check and the
    // insert.
    if (Query("SELECT 1 FROM bans WHERE identity_id = $1", {row->id}).Rows() > 0) return false;
    const RankedFigures& f = row->figures;
    if (f.bestScore) {
      Query(
          "INSERT INTO bans (identity_id, reason, best_score, best_order, pk_count, pk_victory, "
          "pk_defeat)"
          " VALUES ($1, $2, $3, $4, $5, $6, $7)",
          {row->id, reason, *f.bestScore, f.bestOrder, f.pkCount, f.pkVictory, f.pkDefeat});
    } else {
      Query(
          "INSERT INTO bans (identity_id, reason, pk_count, pk_victory, pk_defeat) VALUES ($1, $2, "
          "$3, $4, $5)",
          {row->id, reason, f.pkCount, f.pkVictory, f.pkDefeat});
    }
    RankDeltas deltas;
    // f is the copy read under the lock, so it still names the old tree positions after
    // StoreRanked has cleared the row.
    AddRanked(deltas, f, -1);
    StoreRanked(row->id, RankedFigures{});
    ApplyRankDeltas(deltas.Merged());
    return true;
  });
}

// Puts the kept figures back, merged with what arrived during the ban. A kept best of 300 with 4
// duels and a newer 350 with 1 duel come back as 350 with 5 duels. Returns false if there is no
// ban, and throws for an unknown identity.
bool PostgresStorage::Unban(const std::string& uidHash) {
  return InTransaction("BEGIN", [&]() -> bool {
    auto row = LockRanked(uidHash);
    if (!row) throw StorageError("unknown identity");
    Result b = Query(
        "SELECT best_score, best_order, pk_count, pk_victory, pk_defeat FROM bans WHERE "
        "identity_id = $1",
        {row->id});
    if (b.Rows() == 0) return false;
    RankedFigures kept;
    if (!b.IsNull(0, 0)) kept.bestScore = b.Int(0, 0), kept.bestOrder = b.Int(0, 1);
    kept.pkCount = b.Int(0, 2);
    kept.pkVictory = b.Int(0, 3);
    kept.pkDefeat = b.Int(0, 4);
    // Whatever landed while the ban was on (a result already on its way) adds to what was kept.
    RankedFigures merged = MergeRanked(kept, row->figures);
    RankDeltas deltas;
    // What the row counts for now has to come out before the merged total goes in. Otherwise a
    // player with a duel during the ban would be in the trees twice.
    AddRanked(deltas, row->figures, -1);
    AddRanked(deltas, merged, +1);
    StoreRanked(row->id, merged);
    Query("DELETE FROM bans WHERE identity_id = $1", {row->id});
    ApplyRankDeltas(deltas.Merged());
    return true;
  });
}

RenameResult PostgresStorage::OperatorRename(const std::string& uidHash,
                                             const std::string& nickname) {
  try {
    // The player's rename's rules, but its one rename is left unused.
    Result r = Query(
        "UPDATE identities SET nickname = $2, nickname_key = $3, nickname_skeleton = $4 WHERE "
        "uid_hash = $1"
        " RETURNING id",
        {uidHash, nickname, FoldNickname(nickname), NicknameSkeleton(nickname)});
    // There is no condition on renamed here, so no row can only mean an unknown hash.
    return r.Rows() == 1 ? RenameResult::Ok : RenameResult::UnknownIdentity;
  } catch (const PgError& e) {
    if (e.sqlstate == kUniqueViolation) return RenameResult::NicknameTaken;
    throw;
  }
}

// Clears the figures in both places that can hold them. For a banned player the second UPDATE
// keeps a later Unban from bringing the old figures back; for others it matches no row. Only the
// identity row's figures leave the trees, since kept ones are not in them. The rows in duels stay
// and still count towards the daily pair limit.
void PostgresStorage::ResetScores(const std::string& uidHash) {
  InTransaction("BEGIN", [&] {
    auto row = LockRanked(uidHash);
    if (!row) throw StorageError("unknown identity");
    RankDeltas deltas;
    AddRanked(deltas, row->figures, -1);
    StoreRanked(row->id, RankedFigures{});
    Query(
        "UPDATE bans SET best_score = NULL, best_order = NULL, pk_count = 0, pk_victory = 0, "
        "pk_defeat = 0"
        " WHERE identity_id = $1",
        {row->id});
    ApplyRankDeltas(deltas.Merged());
  });
}

bool PostgresStorage::IsBanned(const std::string& uid) {
  return Query(
             "SELECT 1 FROM bans b JOIN identities i ON i.id = b.identity_id WHERE i.uid_hash = $1",
             {UidHash(uid)})
             .Rows() > 0;
}

std::vector<std::string> PostgresStorage::BannedKeys() {
  Result r = Query("SELECT i.uid_hash FROM bans b JOIN identities i ON i.id = b.identity_id", {});
  std::vector<std::string> out;
  for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
  return out;
}

// Reads columns by number, so a change to kFiguresColumns has to be made here as well. Column 4,
// the best score, is the only one that can be NULL; Int would throw on it, hence the check.
IdentityFigures PostgresStorage::ReadFigures(const Result& r, int i) {
  IdentityFigures f;
  f.uidHash = r.Text(i, 0);
  f.nickname = r.Text(i, 1);
  f.renamed = r.Bool(i, 2);
  f.banned = r.Bool(i, 3);
  if (!r.IsNull(i, 4)) f.bestScore = r.Int(i, 4);
  f.pkCount = r.Int(i, 5);
  f.pkVictory = r.Int(i, 6);
  f.pkDefeat = r.Int(i, 7);
  f.createdAt = r.Int(i, 8);
  f.banReason = r.Text(i, 9);
  f.bannedAt = r.Int(i, 10);
  return f;
}

}  // namespace qv::server
