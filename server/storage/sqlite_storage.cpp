/*
 * Keeps players, their best scores, duels, daily shares and bans in one SQLite database, and
 * answers ranking questions from counts held in rank_tree. A write loads the identity row, changes
 * it and gathers the matching tree changes in a RankDeltas, then applies both inside one
 * Transaction, so counts and rows move together. Queries go through Prepare, which wraps a cached
 * statement in a Statement that cleans it up on leaving scope. Migrate has to run before the other
 * calls, since it creates the tables they use. A ban moves an identity's figures out of the ranked
 * columns, and lifting it puts them back.
 */
#include "server/storage/sqlite_storage.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "server/log.h"
#include "server/storage/nickname.h"
#include "server/storage/uid_hash.h"

namespace qv::server {
namespace {

// Each entry brings the schema from version i to i + 1. Never edit one that
// has shipped: add the next.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE identities (
  id INTEGER PRIMARY KEY,
  uid_hash TEXT NOT NULL UNIQUE,  -- UidHash: the database never holds a UID
  nickname TEXT NOT NULL,
  nickname_key TEXT NOT NULL UNIQUE,
  renamed INTEGER NOT NULL DEFAULT 0,
  best_score INTEGER,
  best_order INTEGER,
  pk_count INTEGER NOT NULL DEFAULT 0,
  pk_victory INTEGER NOT NULL DEFAULT 0,
  pk_defeat INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL DEFAULT (unixepoch())
);
CREATE INDEX identities_by_score ON identities (best_score DESC, best_order)
  WHERE best_score IS NOT NULL;
CREATE INDEX identities_by_pk ON identities (pk_victory DESC, pk_count, id)
  WHERE pk_count > 0;
CREATE TABLE rank_tree (
  tree INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  node INTEGER NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (tree, bucket, node)
) WITHOUT ROWID;
CREATE TABLE duels (
  id INTEGER PRIMARY KEY,
  battle_id INTEGER NOT NULL,
  winner_id INTEGER NOT NULL REFERENCES identities (id),
  loser_id INTEGER NOT NULL REFERENCES identities (id),
  recorded_at INTEGER NOT NULL DEFAULT (unixepoch())
);
CREATE TABLE shares (
  user_id INTEGER NOT NULL,
  share_type INTEGER NOT NULL,
  day INTEGER NOT NULL,
  recorded_at INTEGER NOT NULL DEFAULT (unixepoch()),
  PRIMARY KEY (user_id, share_type, day)
) WITHOUT ROWID;
CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO counters (name, value) VALUES ('nickname', 0), ('score_order', 0);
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
  identity_id INTEGER PRIMARY KEY REFERENCES identities (id),
  reason TEXT NOT NULL,
  banned_at INTEGER NOT NULL DEFAULT (unixepoch()),
  best_score INTEGER,
  best_order INTEGER,
  pk_count INTEGER NOT NULL,
  pk_victory INTEGER NOT NULL,
  pk_defeat INTEGER NOT NULL
);
)sql",
};
// The four entries take an empty database to version 4, so appending an entry raises this by
// itself.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));
// The version reached once the second entry has added nickname_skeleton; Migrate fills the column
// at that moment.
constexpr int kSkeletonVersion = 2;

// The message is copied into the exception before unwinding starts, because resetting statements
// or rolling back may change what sqlite3_errmsg reports.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw StorageError("sqlite: " + std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

// A cached statement, reset and unbound when it goes out of scope.
class SqliteStorage::Statement {
 public:
  // Holds the cached statement without owning it; the storage's destructor finalizes it. Two live
  // objects made from the same cache entry would share one cursor and one set of bindings, which
  // is why callers close a scope before preparing the same query again.
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db(db), stmt(stmt) {}
  ~Statement() {
    // The result is ignored because it repeats the error of the last step, which Step has already
    // thrown. The reset also ends the statement's hold on its read snapshot.
    sqlite3_reset(stmt);
    // A reset alone keeps the old values. StoreRanked, Ban and ImportIdentities leave parameters
    // unbound to write NULL, so a value left from an earlier use would end up in another
    // identity's row.
    sqlite3_clear_bindings(stmt);
  }
  // A copy would reset the shared statement twice, possibly in the middle of a read. Prepare can
  // still return one by value, as C++17 builds the result in place.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt, index, value));
    return *this;
  }
  Statement& Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be bound and be gone before
    // the statement steps. ImportIdentities does this with its folded nickname and skeleton.
    Check(sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  /// True when a row is ready, false when the statement has finished.
  bool Step() {
    // A lock that outlasts the busy timeout comes back here as an error code too, and so is thrown
    // like any other failure.
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db, sqlite3_sql(stmt));
  }
  void Run() {
    // Rows are discarded; this is for statements whose effect matters and not their result.
    while (Step()) {
    }
  }
  bool IsNull(int col) const { return sqlite3_column_type(stmt, col) == SQLITE_NULL; }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt, col); }
  std::string Text(int col) const {
    // The text is fetched before its length, because the fetch may convert the value and the byte
    // count must describe the converted form. NULL becomes an empty string, so callers that must
    // tell the two apart ask IsNull first.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)))
             : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(db, "bind");
  }
  sqlite3* db;
  sqlite3_stmt* stmt;
};

// BEGIN IMMEDIATE for writes, BEGIN for reads (one consistent snapshot);
// rolled back unless committed.
class SqliteStorage::Transaction {
 public:
  Transaction(SqliteStorage& s, bool write) : s(s) {
    // Taking the write lock at once means that what the transaction reads stays true until it
    // writes; a plain BEGIN could fail when it later tries to upgrade. Transactions do not nest in
    // SQLite, so helpers called inside one must not open their own. If this line throws, the
    // destructor does not run and nothing is rolled back.
    s.Prepare(write ? "BEGIN IMMEDIATE" : "BEGIN").Run();
  }
  ~Transaction() {
    // Early returns and exceptions both end here. Statements declared after the transaction are
    // destroyed before it, so their cursors are already reset when the rollback runs.
    if (open) {
      // Nothing to report from a destructor: the statement's failure is
      // already on its way up as a StorageError.
      sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    s.Prepare("COMMIT").Run();
    // Cleared after the COMMIT has succeeded: if that throws, the destructor still rolls back and
    // the connection is free for the next BEGIN.
    open = false;
  }

 private:
  SqliteStorage& s;
  bool open = true;
};

// Opens the file and puts the connection in the state the other methods rely on. A constructor
// that throws gets no destructor call, so the failure branches below close the handle themselves.
SqliteStorage::SqliteStorage(const std::string& path) : path(path) {
  if (path.empty()) throw StorageError("sqlite: no database path");
  // A mistyped path must not quietly start an empty database (every player would get a
  // fresh identity): a new file is made only in a folder that exists.
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // With an error code, a folder that cannot be examined counts as missing instead of raising a
  // filesystem exception. A bare file name has an empty parent and means the current folder.
  std::error_code ec;
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
    throw StorageError("sqlite: " + parent.string() + " is not an existing folder");
  // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, and the statement cache
  // has none either, so callers must use one storage object from one thread at a time.
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and must be closed.
    // The text is copied first because closing frees it.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    db = nullptr;
    throw StorageError("sqlite: cannot open " + path + ": " + message);
  }
  // Result codes now carry detail in their upper bits, for instance several kinds of busy; the
  // loop below masks with 0xff to get the basic code back.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // While another server switches a new file to write-ahead logging, the switch answers
  // "locked" at once instead of waiting on the busy handler: try again for about as long
  // as the busy timeout.
  std::string mode;
  // With 100 pauses of 50 ms this waits about 5 seconds, the same as the busy timeout. The
  // statement is prepared anew on each round and bypasses the cache.
  for (int attempt = 0;; ++attempt) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    // The column text belongs to the statement, so it has to be copied before the finalize on the
    // next line.
    if (rc == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    int primary = rc & 0xff;
    if (rc == SQLITE_ROW) break;
    if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && attempt < 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    db = nullptr;
    throw StorageError("sqlite: PRAGMA journal_mode=WAL: " + message);
  }
  // SQLite reports the mode in force and gives no error when it cannot switch. An in-memory
  // database, for example, answers "memory" and is refused here.
  if (mode != "wal") {
    sqlite3_close(db);
    db = nullptr;
    throw StorageError("sqlite: " + path + " cannot use write-ahead logging");
  }
  // Both settings belong to the connection and not to the file, so they are made on every open.
  // foreign_keys has no effect inside a transaction, hence its place before any begins. FULL syncs
  // the log at each commit, so a committed score survives a power loss.
  ExecScript("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
}

SqliteStorage::~SqliteStorage() {
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // ones.
  for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
  if (db) sqlite3_close(db);
}

// Compiles a query on first use and hands out the same compiled statement afterwards. A text that
// fails to compile throws before it reaches the cache. Values belong in bound parameters; pasting
// them into the text would add a cache entry per value.
SqliteStorage::Statement SqliteStorage::Prepare(const char* sql) {
  auto it = statements.find(sql);
  if (it == statements.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      Fail(db, sql);
    }
    it = statements.emplace(sql, stmt).first;
  }
  return Statement(db, it->second);
}

// Fixed texts only (pragmas and migrations); nothing from outside reaches it.
void SqliteStorage::ExecScript(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocates this message, so it is copied and then freed before the throw.
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw StorageError("sqlite: " + message);
  }
}

// Brings the schema to kSchemaVersion in one transaction. SQLite rolls back table changes too, so
// a failing step leaves the file at its former version. Of two servers starting together, the
// second waits for the write lock, then reads the version the first one left and finds nothing to
// do.
void SqliteStorage::Migrate() {
  ExecScript(
      "CREATE TABLE IF NOT EXISTS schema_version ("
      " version INTEGER PRIMARY KEY,"
      " applied_at INTEGER NOT NULL DEFAULT (unixepoch()))");
  Transaction tx(*this, true);
  std::int64_t version = 0;
  {
    // An empty schema_version gives 0, so a new database runs every entry. The scope resets the
    // query before the migrations change the schema.
    Statement q = Prepare("SELECT coalesce(max(version), 0) FROM schema_version");
    if (q.Step()) version = q.Int(0);
  }
  // An older server does not know what later entries changed, so it stops before touching the
  // data.
  if (version > kSchemaVersion) {
    throw StorageError("sqlite: " + path + " has schema version " + std::to_string(version) +
                       ", newer than this server's " + std::to_string(kSchemaVersion));
  }
  // A database at version 2 runs kMigrations[2] and kMigrations[3] and records versions 3 and 4.
  for (auto v = version; v < kSchemaVersion; ++v) {
    ExecScript(kMigrations[v]);
    // This has to follow the entry that adds the column and stay in the same transaction;
    // otherwise a crash could leave version 2 recorded with the skeletons unfilled.
    if (v + 1 == kSkeletonVersion) FillSkeletons();
    Prepare("INSERT INTO schema_version (version) VALUES (?)").Bind(1, v + 1).Run();
  }
  tx.Commit();
  if (version == 0)
    QVS_LOG_WARN("storage: " << path << " was a new, empty database: every player starts with a new identity"
                             << " (if this is not the first start, check the database path)");
  if (version < kSchemaVersion) {
    QVS_LOG_INFO("storage: " << path << " migrated from schema " << version << " to "
                             << kSchemaVersion);
  }
}

void SqliteStorage::FillSkeletons() {
  // The rows are read into memory first, because the updates below change the very column that the
  // query filters on.
  std::vector<std::pair<std::int64_t, std::string>> rows;
  {
    Statement q = Prepare("SELECT id, nickname FROM identities WHERE nickname_skeleton IS NULL ORDER BY id");
    while (q.Step()) rows.emplace_back(q.Int(0), q.Text(1));
  }
  std::size_t clashes = 0;
  for (const auto& [id, nickname] : rows) {
    // Ascending id decides who keeps a shared skeleton. If ids 3 and 8 have the same one, 3 stores
    // it and 8 stays NULL, which the unique index accepts any number of times.
    std::string skeleton = NicknameSkeleton(nickname);
    {
      Statement held = Prepare("SELECT 1 FROM identities WHERE nickname_skeleton = ?");
      if (held.Bind(1, skeleton).Step()) {
        ++clashes;
        continue;
      }
    }
    Prepare("UPDATE identities SET nickname_skeleton = ? WHERE id = ?").Bind(1, skeleton).Bind(2, id).Run();
  }
  if (clashes)
    QVS_LOG_WARN("storage: " << clashes << " nicknames look like an older one; they keep their names, unprotected");
}

// Adds one and returns the new value, so a counter that starts at 0 first yields 1. The callers
// hold a write transaction, so no two get the same number, and a rollback takes the increment back
// as well.
std::int64_t SqliteStorage::NextCounter(const char* name) {
  Statement q = Prepare("UPDATE counters SET value = value + 1 WHERE name = ? RETURNING value");
  q.Bind(1, name);
  // One step is enough, since SQLite makes the change before it returns the first RETURNING row.
  // No row means the name is missing from counters, where the first migration puts both names in
  // use.
  if (!q.Step()) throw StorageError("sqlite: counter missing");
  return q.Int(0);
}

// Gives a new uid the next free default nickname. The uid itself is returned to the caller, while
// the table gets its hash.
Identity SqliteStorage::CreateIdentity(const std::string& uid) {
  Transaction tx(*this, true);
  {
    Statement q = Prepare("SELECT 1 FROM identities WHERE uid_hash = ?");
    if (q.Bind(1, UidHash(uid)).Step()) throw StorageError("identity exists already");
  }
  // A renamed player may hold the next default name already; skip it. The
  // write lock is ours, so nobody takes a name between the check and the insert.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    // A skipped name still uses up its number, and the commit keeps that, so the next new player
    // starts beyond the names found taken here.
    std::string nickname = DefaultNickname(NextCounter("nickname"));
    std::string key = FoldNickname(nickname);
    std::string skeleton = NicknameSkeleton(nickname);
    {
      // Both forms are checked because both columns are unique; a clash found here moves on to the
      // next number, whereas one found by the insert would abort the whole call.
      Statement held = Prepare("SELECT 1 FROM identities WHERE nickname_key = ? OR nickname_skeleton = ?");
      if (held.Bind(1, key).Bind(2, skeleton).Step()) continue;
    }
    Prepare("INSERT INTO identities (uid_hash, nickname, nickname_key, nickname_skeleton) VALUES (?, ?, ?, ?)")
        .Bind(1, UidHash(uid))
        .Bind(2, nickname)
        .Bind(3, key)
        .Bind(4, skeleton)
        .Run();
    tx.Commit();
    return Identity{uid, nickname, false};
  }
  throw StorageError("no free default nickname");
}

std::optional<Identity> SqliteStorage::FindIdentity(const std::string& uid) {
  Statement q = Prepare("SELECT nickname, renamed, best_score FROM identities WHERE uid_hash = ?");
  if (!q.Bind(1, UidHash(uid)).Step()) return std::nullopt;
  // A missing best is given as 0, the same as a real best of 0. A ban also sets the column to
  // NULL, so a banned identity normally reads as 0 here.
  return Identity{uid, q.Text(0), q.Int(1) != 0, q.IsNull(2) ? 0 : q.Int(2)};
}

RenameResult SqliteStorage::Rename(const std::string& uid, const std::string& nickname) {
  return RenameIdentity(UidHash(uid), nickname, true);
}

// The player's own rename uses up its one; an operator's leaves it.
RenameResult SqliteStorage::RenameIdentity(const std::string& uidHash, const std::string& nickname, bool own) {
  // The checks and the update share the write lock, so two players cannot both find a name free
  // and take it. The early returns change nothing and let the transaction roll back.
  Transaction tx(*this, true);
  std::int64_t id = 0;
  {
    Statement q = Prepare("SELECT id, renamed FROM identities WHERE uid_hash = ?");
    if (!q.Bind(1, uidHash).Step()) return RenameResult::UnknownIdentity;
    // Tested before the name, so a player who has used up the rename hears that even when the name
    // is also taken.
    if (own && q.Int(1) != 0) return RenameResult::AlreadyRenamed;
    id = q.Int(0);
  }
  std::string key = FoldNickname(nickname);
  std::string skeleton = NicknameSkeleton(nickname);
  {
    // Leaving out the identity's own row lets it change to a variant of its present name, such as
    // different capitals, which may have the same key or skeleton.
    Statement held =
        Prepare("SELECT 1 FROM identities WHERE (nickname_key = ? OR nickname_skeleton = ?) AND id <> ?");
    if (held.Bind(1, key).Bind(2, skeleton).Bind(3, id).Step()) return RenameResult::NicknameTaken;
  }
  // max keeps a 1 that is already there: an operator's rename passes 0 and so does not hand the
  // player a second one.
  Prepare(
      "UPDATE identities SET nickname = ?, nickname_key = ?, nickname_skeleton = ?, renamed = max(renamed, ?)"
      " WHERE id = ?")
      .Bind(1, nickname)
      .Bind(2, key)
      .Bind(3, skeleton)
      .Bind(4, own ? 1 : 0)
      .Bind(5, id)
      .Run();
  tx.Commit();
  return RenameResult::Ok;
}

// Adds each change to its node, creating the row when the node has none yet. It must run in the
// transaction that changes the identity rows, or the counts would drift from the identities they
// count.
void SqliteStorage::ApplyRankDeltas(const std::vector<RankDelta>& deltas) {
  for (const auto& d : deltas) {
    Prepare(
        "INSERT INTO rank_tree (tree, bucket, node, n) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (tree, bucket, node) DO UPDATE SET n = n + excluded.n")
        .Bind(1, static_cast<std::int64_t>(d.at.tree))
        .Bind(2, d.at.bucket)
        .Bind(3, d.at.node)
        .Bind(4, d.delta)
        .Run();
  }
}

std::int64_t SqliteStorage::SumNodes(const std::vector<RankNode>& nodes) {
  std::int64_t sum = 0;
  for (const auto& node : nodes) {
    Statement q = Prepare("SELECT n FROM rank_tree WHERE tree = ? AND bucket = ? AND node = ?");
    q.Bind(1, static_cast<std::int64_t>(node.tree)).Bind(2, node.bucket).Bind(3, node.node);
    // A node without a row counts as 0, because rows appear when a count first reaches them. An
    // empty list sums to 0 as well.
    if (q.Step()) sum += q.Int(0);
  }
  return sum;
}

std::int64_t SqliteStorage::PostBestScore(const std::string& uid, std::int64_t score) {
  if (score < 0 || score > kMaxBestScore) throw StorageError("score out of range");
  // The range was checked above, so an empty result can only mean an unknown uid. The returned
  // best may be higher than the posted score.
  auto best = PostBestScores({{uid, score}}).front();
  if (!best) throw StorageError("unknown identity");
  return *best;
}

// Returns one result per post, in the same order: the best that stands after that post, or nothing
// for an unknown uid or a score out of range. One bad post does not stop the others.
std::vector<std::optional<std::int64_t>> SqliteStorage::PostBestScores(
    const std::vector<ScorePost>& posts) {
  std::vector<std::optional<std::int64_t>> out(posts.size());
  // Most runs do not beat the best. A best never falls, so a plain read that
  // finds it at or above the score is final, and no write lock is taken.
  std::set<std::string> raising;  // uid hashes with a post above the stored best
  std::vector<std::string> keys(posts.size());
  // With a stored best of 50 and posts of 40, 70 and 60 for one identity, this pass marks the
  // identity as raising. The second pass then goes through all three again and answers 50, 70 and
  // 70.
  for (std::size_t i = 0; i < posts.size(); ++i) {
    if (posts[i].score < 0 || posts[i].score > kMaxBestScore) continue;
    keys[i] = UidHash(posts[i].uid);
    Statement q = Prepare("SELECT best_score FROM identities WHERE uid_hash = ?");
    if (!q.Bind(1, keys[i]).Step()) continue;
    if (!q.IsNull(0) && q.Int(0) >= posts[i].score) {
      out[i] = q.Int(0);
    } else {
      raising.insert(keys[i]);
    }
  }
  if (raising.empty()) return out;
  Transaction tx(*this, true);
  // One tree update for the whole group: nodes near the root are shared.
  RankDeltas deltas;
  for (std::size_t i = 0; i < posts.size(); ++i) {
    // An identity's posts are taken in order, so each sees what the earlier ones left.
    if (!raising.contains(keys[i])) continue;
    const ScorePost& post = posts[i];
    // The row is read again under the write lock, since another server may have raised the best
    // after the first pass.
    std::int64_t id = 0, oldOrder = 0;
    std::optional<std::int64_t> best;
    {
      Statement q = Prepare("SELECT id, best_score, best_order FROM identities WHERE uid_hash = ?");
      if (!q.Bind(1, keys[i]).Step()) continue;
      id = q.Int(0);
      if (!q.IsNull(1)) best = q.Int(1), oldOrder = q.Int(2);
    }
    if (best && *best >= post.score) {
      out[i] = *best;
      continue;
    }
    // The new order is higher than those given before, so whoever reaches a score later ranks
    // behind those already on it. It is drawn only for a real raise; repeating the same score
    // keeps the earlier place.
    std::int64_t order = NextCounter("score_order");
    Prepare("UPDATE identities SET best_score = ?, best_order = ? WHERE id = ?")
        .Bind(1, post.score)
        .Bind(2, order)
        .Bind(3, id)
        .Run();
    // The old place is taken out before the new one is added. Going from 50 with order 20000 to 80
    // subtracts one at score index 51 and, in bucket 50, at tie index 2 (20000 >> 14 is 1, plus
    // 1). It then adds one at score index 81 and in bucket 80. A first score has nothing to take
    // out.
    if (best) {
      deltas.Add(RankTree::Score, 0, *best + 1, -1);
      deltas.Add(RankTree::ScoreTies, *best, TieIndex(oldOrder), -1);
    }
    deltas.Add(RankTree::Score, 0, post.score + 1, +1);
    deltas.Add(RankTree::ScoreTies, post.score, TieIndex(order), +1);
    out[i] = post.score;
  }
  // The loop reads identities and not the trees, so the merged changes can wait until here, but
  // they must precede the commit.
  ApplyRankDeltas(deltas.Merged());
  tx.Commit();
  return out;
}

std::vector<ScoreEntry> SqliteStorage::ScoreRanking(int n) {
  std::vector<ScoreEntry> out;
  // A negative length becomes 0 and gives an empty list.
  n = std::clamp(n, 0, kMaxRankingLength);
  Statement q = Prepare(
      "SELECT nickname, best_score FROM identities WHERE best_score IS NOT NULL"
      " ORDER BY best_score DESC, best_order LIMIT ?");
  q.Bind(1, n);
  while (q.Step()) {
    // The rank is the position in the list. It agrees with ScoreRankOf because the query sorts by
    // the same score and order that ScoreRankOf counts by.
    out.push_back({q.Text(0), q.Int(1), static_cast<std::int64_t>(out.size()) + 1});
  }
  return out;
}

std::optional<ScoreEntry> SqliteStorage::ScoreRankOf(const std::string& uid) {
  // The rank is put together from several queries; in one snapshot they cannot see a post that
  // lands between them.
  Transaction tx(*this, false);
  ScoreEntry entry;
  std::int64_t order = 0;
  {
    Statement q =
        Prepare("SELECT nickname, best_score, best_order FROM identities WHERE uid_hash = ?");
    // Identities without a best are not in the trees, so they have no rank; that includes one
    // whose best a ban has set aside.
    if (!q.Bind(1, UidHash(uid)).Step() || q.IsNull(1)) return std::nullopt;
    entry.nickname = q.Text(0);
    entry.score = q.Int(1);
    order = q.Int(2);
  }
  // The prefix up to index score + 1 covers everyone at or below this score, so the total minus it
  // leaves those strictly above.
  std::int64_t higher = SumNodes({RankTotalNode(RankTree::Score, 0)}) -
                        SumNodes(RankPrefixNodes(RankTree::Score, 0, entry.score + 1));
  // Ties: whole blocks before this one from the tree, then this block's rows.
  std::int64_t earlierTies =
      SumNodes(RankPrefixNodes(RankTree::ScoreTies, entry.score, TieIndex(order) - 1));
  {
    Statement q = Prepare(
        "SELECT count(*) FROM identities WHERE best_score = ? AND best_order >= ?"
        " AND best_order < ?");
    // For order 40000 the tie index is 3. The tree counts blocks 1 and 2, which are orders 0 to
    // 32767, and this query counts the rows from 32768 to 39999. The two ranges meet without
    // overlap, and the identity itself is left out.
    q.Bind(1, entry.score).Bind(2, (TieIndex(order) - 1) << kTieBlockShift).Bind(3, order);
    if (q.Step()) earlierTies += q.Int(0);
  }
  // With 5 identities above and 3 earlier ties the rank is 9.
  entry.rank = higher + earlierTies + 1;
  tx.Commit();
  return entry;
}

bool SqliteStorage::RecordDuel(const DuelRecord& record) {
  // Both sides are loaded before either is updated, so with one identity the second update would
  // overwrite the first.
  if (record.winnerUid == record.loserUid) throw StorageError("a duel needs two identities");
  Transaction tx(*this, true);
  struct Side {
    std::int64_t id, count, victory, defeat;
  };
  auto load = [&](const std::string& uid) {
    Statement q =
        Prepare("SELECT id, pk_count, pk_victory, pk_defeat FROM identities WHERE uid_hash = ?");
    if (!q.Bind(1, UidHash(uid)).Step()) throw StorageError("unknown identity in a duel");
    return Side{q.Int(0), q.Int(1), q.Int(2), q.Int(3)};
  };
  Side winner = load(record.winnerUid);
  Side loser = load(record.loserUid);
  // A limit of 0 or less turns the check off. The numbered parameters let one pair match whichever
  // side won, and the window is the last 86400 seconds, not a calendar day.
  if (record.pairLimitPerDay > 0) {
    Statement q = Prepare(
        "SELECT count(*) FROM duels WHERE ((winner_id = ?1 AND loser_id = ?2)"
        " OR (winner_id = ?2 AND loser_id = ?1)) AND recorded_at > unixepoch() - 86400");
    // count(*) yields a row even when nothing matches, so the result of the step needs no test.
    q.Bind(1, winner.id).Bind(2, loser.id).Step();
    if (q.Int(0) >= record.pairLimitPerDay) return false;
  }
  Prepare("INSERT INTO duels (battle_id, winner_id, loser_id) VALUES (?, ?, ?)")
      .Bind(1, record.battleId)
      .Bind(2, winner.id)
      .Bind(3, loser.id)
      .Run();
  RankDeltas deltas;
  auto update = [&](Side before, bool won) {
    Side after{before.id, before.count + 1, before.victory + (won ? 1 : 0),
               before.defeat + (won ? 0 : 1)};
    // The duel count is itself a tree index and must stay below kRankDomain. Wins cannot exceed
    // duels, so this bounds the wins index too. The throw undoes the duel row inserted above.
    if (after.count >= kRankDomain) throw StorageError("duel count out of range");
    // An identity with no counted duels is in neither tree, so its first duel only adds. A winner
    // going from 2 wins in 3 duels to 3 in 4 leaves wins index 3 and bucket 2 index 3, and enters
    // wins index 4 and bucket 3 index 4.
    if (before.count > 0) {
      deltas.Add(RankTree::PkWins, 0, before.victory + 1, -1);
      deltas.Add(RankTree::PkDuels, before.victory, before.count, -1);
    }
    deltas.Add(RankTree::PkWins, 0, after.victory + 1, +1);
    deltas.Add(RankTree::PkDuels, after.victory, after.count, +1);
    Prepare("UPDATE identities SET pk_count = ?, pk_victory = ?, pk_defeat = ? WHERE id = ?")
        .Bind(1, after.count)
        .Bind(2, after.victory)
        .Bind(3, after.defeat)
        .Bind(4, after.id)
        .Run();
  };
  update(winner, true);
  // The loser's wins stay the same, so its two changes to the wins tree cancel in Merged and only
  // its duel count moves.
  update(loser, false);
  ApplyRankDeltas(deltas.Merged());
  tx.Commit();
  return true;
}

std::vector<PkEntry> SqliteStorage::PkRanking(int n) {
  std::vector<PkEntry> out;
  n = std::clamp(n, 0, kMaxRankingLength);
  // The id merely fixes the order of rows with equal figures. PkRankOf ignores it, so there
  // identities with the same wins and duels share a rank.
  Statement q = Prepare(
      "SELECT nickname, pk_count, pk_victory, pk_defeat FROM identities WHERE pk_count > 0"
      " ORDER BY pk_victory DESC, pk_count, id LIMIT ?");
  q.Bind(1, n);
  while (q.Step()) AppendPkRow(out, {q.Text(0), q.Int(1), q.Int(2), q.Int(3)});
  return out;
}

std::optional<PkEntry> SqliteStorage::PkRankOf(const std::string& uid) {
  Transaction tx(*this, false);
  PkEntry entry;
  {
    Statement q = Prepare(
        "SELECT nickname, pk_count, pk_victory, pk_defeat FROM identities WHERE uid_hash = ?");
    // Without a counted duel the identity is in neither tree, and pkCount - 1 below would be a
    // negative index.
    if (!q.Bind(1, UidHash(uid)).Step() || q.Int(1) == 0) return std::nullopt;
    entry = PkEntry{q.Text(0), q.Int(1), q.Int(2), q.Int(3), 0};
  }
  // Better: more wins, or as many wins in fewer duels.
  std::int64_t moreWins = SumNodes({RankTotalNode(RankTree::PkWins, 0)}) -
                          SumNodes(RankPrefixNodes(RankTree::PkWins, 0, entry.pkVictory + 1));
  // The index stops one short of the identity's own count, which leaves out those with equal
  // figures. With a single duel it is 0, which has no nodes and sums to 0.
  std::int64_t fewerDuels =
      SumNodes(RankPrefixNodes(RankTree::PkDuels, entry.pkVictory, entry.pkCount - 1));
  entry.rank = moreWins + fewerDuels + 1;
  tx.Commit();
  return entry;
}

// The answer can be out of date by the time a caller acts on it; the return value of RecordShare
// is what settles who recorded the share.
bool SqliteStorage::HasShared(std::int64_t userId, int shareType, std::int64_t day) {
  Statement q = Prepare("SELECT 1 FROM shares WHERE user_id = ? AND share_type = ? AND day = ?");
  return q.Bind(1, userId).Bind(2, shareType).Bind(3, day).Step();
}

bool SqliteStorage::RecordShare(std::int64_t userId, int shareType, std::int64_t day) {
  // The primary key makes the check and the insert one step, so of two servers recording the same
  // share one inserts and the other does nothing.
  Prepare(
      "INSERT INTO shares (user_id, share_type, day) VALUES (?, ?, ?)"
      " ON CONFLICT (user_id, share_type, day) DO NOTHING")
      .Bind(1, userId)
      .Bind(2, shareType)
      .Bind(3, day)
      .Run();
  // 1 for a new row and 0 for a repeat. It has to be read before another write on this connection
  // replaces the count.
  return sqlite3_changes(db) == 1;
}

// Adds the rows all together or not at all: a uid or nickname that clashes with a stored one or
// with an earlier row breaks a unique column, throws and rolls everything back.
void SqliteStorage::ImportIdentities(const std::vector<ImportRow>& rows) {
  Transaction tx(*this, true);
  for (const auto& row : rows) {
    // Declared inside the loop so that its bindings are cleared for each row; a row without a
    // score then leaves parameters 5 and 6 NULL.
    Statement insert = Prepare(
        "INSERT INTO identities (uid_hash, nickname, nickname_key, nickname_skeleton, best_score, best_order)"
        " VALUES (?, ?, ?, ?, ?, ?)");
    insert.Bind(1, UidHash(row.uid))
        .Bind(2, row.nickname)
        .Bind(3, FoldNickname(row.nickname))
        .Bind(4, NicknameSkeleton(row.nickname));
    if (row.bestScore) {
      if (*row.bestScore < 0 || *row.bestScore > kMaxBestScore) {
        throw StorageError("score out of range");
      }
      // Orders are drawn in list order, so among equal imported scores the earlier row ranks
      // higher.
      insert.Bind(5, *row.bestScore).Bind(6, NextCounter("score_order"));
    }
    insert.Run();
  }
  // One rebuild counts the whole table at the end, so the loop above need not track tree changes.
  RebuildRankTreesLocked();
  tx.Commit();
}

void SqliteStorage::RebuildRankTrees() {
  Transaction tx(*this, true);
  RebuildRankTreesLocked();
  tx.Commit();
}

// Recounts the trees from the identities table alone. The caller must hold a write transaction, or
// readers could see the trees empty or half filled.
void SqliteStorage::RebuildRankTreesLocked() {
  // ApplyRankDeltas adds to what is there, so rows left in place would be counted twice.
  Prepare("DELETE FROM rank_tree").Run();
  std::vector<std::pair<std::int64_t, std::int64_t>> scores;
  {
    Statement q = Prepare(
        "SELECT best_score, count(*) FROM identities WHERE best_score IS NOT NULL"
        " GROUP BY best_score");
    while (q.Step()) scores.emplace_back(q.Int(0) + 1, q.Int(1));
  }
  ApplyRankDeltas(BuildRankTree(RankTree::Score, 0, scores));
  // Grouped by score, because each score has a tie tree of its own. The query gives the block
  // number from 0, and the + 1 matches TieIndex.
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> ties;
  static_assert(kTieBlockShift == 14, "the query below shifts by it");
  {
    Statement q = Prepare(
        "SELECT best_score, best_order >> 14, count(*) FROM identities"
        " WHERE best_score IS NOT NULL GROUP BY 1, 2 ORDER BY 1, 2");
    while (q.Step()) ties[q.Int(0)].emplace_back(q.Int(1) + 1, q.Int(2));
  }
  for (const auto& [score, counts] : ties) {
    ApplyRankDeltas(BuildRankTree(RankTree::ScoreTies, score, counts));
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> wins;
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> duels;
  {
    Statement q = Prepare(
        "SELECT pk_victory, pk_count, count(*) FROM identities WHERE pk_count > 0"
        " GROUP BY pk_victory, pk_count ORDER BY pk_victory, pk_count");
    while (q.Step()) {
      // Rows arrive sorted by wins, so a new entry starts when the wins change. Four identities
      // with 2 wins in 3 duels and one with 2 wins in 5 give wins index 3 a count of 5, and bucket
      // 2 counts of 4 at index 3 and 1 at index 5.
      if (wins.empty() || wins.back().first != q.Int(0) + 1) wins.emplace_back(q.Int(0) + 1, 0);
      wins.back().second += q.Int(2);
      duels[q.Int(0)].emplace_back(q.Int(1), q.Int(2));
    }
  }
  ApplyRankDeltas(BuildRankTree(RankTree::PkWins, 0, wins));
  for (const auto& [victory, counts] : duels) {
    ApplyRankDeltas(BuildRankTree(RankTree::PkDuels, victory, counts));
  }
}

// ---- operators' side ----

std::optional<SqliteStorage::RankedRow> SqliteStorage::LoadRanked(const std::string& uidHash) {
  // Reads the figures that the trees count at this moment. What a ban has set aside stays in bans
  // and is not included.
  Statement q = Prepare(
      "SELECT id, best_score, best_order, pk_count, pk_victory, pk_defeat FROM identities WHERE "
      "uid_hash = ?");
  if (!q.Bind(1, uidHash).Step()) return std::nullopt;
  RankedRow row;
  row.id = q.Int(0);
  // The order has meaning only together with a score, so the two are read, stored and cleared as a
  // pair.
  if (!q.IsNull(1)) row.figures.bestScore = q.Int(1), row.figures.bestOrder = q.Int(2);
  row.figures.pkCount = q.Int(3);
  row.figures.pkVictory = q.Int(4);
  row.figures.pkDefeat = q.Int(5);
  return row;
}

// Writes the row and leaves the trees alone; callers apply the matching changes in the same
// transaction. Passing an empty RankedFigures takes the identity out of the rankings.
void SqliteStorage::StoreRanked(std::int64_t id, const RankedFigures& f) {
  Statement u = Prepare(
      "UPDATE identities SET best_score = ?, best_order = ?, pk_count = ?, pk_victory = ?, "
      "pk_defeat = ?"
      " WHERE id = ?");
  // Left unbound, both parameters are NULL, which removes the best. This relies on Statement
  // clearing its bindings after the previous use.
  if (f.bestScore) u.Bind(1, *f.bestScore).Bind(2, f.bestOrder);
  u.Bind(3, f.pkCount).Bind(4, f.pkVictory).Bind(5, f.pkDefeat).Bind(6, id).Run();
}

// Tries three readings of the input, from the narrowest to the loosest, and returns the first that
// finds something, with at most 10 hashes. More than one result means the input was ambiguous, and
// the caller has to choose.
std::vector<std::string> SqliteStorage::FindIdentityKeys(const std::string& nicknameOrTag) {
  std::vector<std::string> out;
  if (auto prefix = UidTagPrefix(nicknameOrTag)) {
    // A hash prefix: the range [prefix, prefix + "g") holds every hash that starts with it.
    Statement q = Prepare(
        "SELECT uid_hash FROM identities WHERE uid_hash >= ? AND uid_hash < ? ORDER BY id LIMIT "
        "10");
    // Text compares byte by byte and g sorts right after the last hex digit, so for prefix ab the
    // range takes in abff but not ac. A range like this can use the index on uid_hash.
    q.Bind(1, *prefix).Bind(2, *prefix + "g");
    while (q.Step()) out.push_back(q.Text(0));
    if (!out.empty()) return out;  // else perhaps a nickname that looks like a tag
  }
  // Exactly as stored first: a skeleton may also fit older names that read alike.
  {
    Statement q =
        Prepare("SELECT uid_hash FROM identities WHERE nickname = ? ORDER BY id LIMIT 10");
    q.Bind(1, nicknameOrTag);
    while (q.Step()) out.push_back(q.Text(0));
    if (!out.empty()) return out;
  }
  Statement q = Prepare(
      "SELECT uid_hash FROM identities WHERE nickname_key = ? OR nickname_skeleton = ? ORDER BY id "
      "LIMIT 10");
  q.Bind(1, FoldNickname(nicknameOrTag)).Bind(2, NicknameSkeleton(nicknameOrTag));
  while (q.Step()) out.push_back(q.Text(0));
  return out;
}

namespace {
// For a banned identity the duel figures are those set aside plus what has landed since, and the
// best comes from the bans row. The left join keeps identities without a ban. ReadFigures takes
// the columns by position, so the two must change together.
constexpr const char* kFiguresColumns =
    "SELECT i.uid_hash, i.nickname, i.renamed, coalesce(b.identity_id IS NOT NULL, 0),"
    " CASE WHEN b.identity_id IS NULL THEN i.best_score ELSE b.best_score END,"
    " CASE WHEN b.identity_id IS NULL THEN i.pk_count ELSE b.pk_count + i.pk_count END,"
    " CASE WHEN b.identity_id IS NULL THEN i.pk_victory ELSE b.pk_victory + i.pk_victory END,"
    " CASE WHEN b.identity_id IS NULL THEN i.pk_defeat ELSE b.pk_defeat + i.pk_defeat END,"
    " i.created_at, coalesce(b.reason, ''), coalesce(b.banned_at, 0)"
    " FROM identities i LEFT JOIN bans b ON b.identity_id = i.id";
}  // namespace

template <class Row>
static IdentityFigures ReadFigures(const Row& q) {
  IdentityFigures f;
  f.uidHash = q.Text(0);
  f.nickname = q.Text(1);
  f.renamed = q.Int(2) != 0;
  f.banned = q.Int(3) != 0;
  // Stays unset when there is no best, which keeps that apart from a best of 0.
  if (!q.IsNull(4)) f.bestScore = q.Int(4);
  f.pkCount = q.Int(5);
  f.pkVictory = q.Int(6);
  f.pkDefeat = q.Int(7);
  f.createdAt = q.Int(8);
  f.banReason = q.Text(9);
  f.bannedAt = q.Int(10);
  return f;
}

std::optional<IdentityFigures> SqliteStorage::Figures(const std::string& uidHash) {
  // Static, so the text is joined once and keeps one address for the statement cache.
  static const std::string sql = std::string(kFiguresColumns) + " WHERE i.uid_hash = ?";
  Statement q = Prepare(sql.c_str());
  if (!q.Bind(1, uidHash).Step()) return std::nullopt;
  return ReadFigures(q);
}

void SqliteStorage::ForEachIdentity(const std::function<void(const IdentityFigures&)>& visit) {
  // One read transaction: the export is one consistent snapshot.
  Transaction tx(*this, false);
  static const std::string sql = std::string(kFiguresColumns) + " ORDER BY i.id";
  Statement q = Prepare(sql.c_str());
  while (q.Step()) visit(ReadFigures(q));
}

StorageStats SqliteStorage::Stats() {
  Transaction tx(*this, false);
  StorageStats stats;
  // Banned identities count in the first figure, but normally not among those with a score or
  // duels, nor towards the top score, since a ban clears those columns. The duels figure counts
  // recorded rows, whatever became of the players.
  Statement q = Prepare(
      "SELECT (SELECT count(*) FROM identities), (SELECT count(*) FROM bans),"
      " (SELECT count(*) FROM identities WHERE best_score IS NOT NULL),"
      " (SELECT count(*) FROM identities WHERE pk_count > 0), (SELECT count(*) FROM duels),"
      " (SELECT count(*) FROM shares), (SELECT max(best_score) FROM identities)");
  if (q.Step()) {
    stats.identities = q.Int(0);
    stats.banned = q.Int(1);
    stats.withScore = q.Int(2);
    stats.withDuels = q.Int(3);
    stats.duels = q.Int(4);
    stats.shares = q.Int(5);
    if (!q.IsNull(6)) stats.topScore = q.Int(6);
  }
  return stats;
}

// Moves the figures from the identity row into bans and takes them out of the trees, in one
// transaction. Returns false, with nothing changed, when the identity is banned already.
bool SqliteStorage::Ban(const std::string& uidHash, const std::string& reason) {
  Transaction tx(*this, true);
  auto row = LoadRanked(uidHash);
  if (!row) throw StorageError("unknown identity");
  {
    Statement q = Prepare("SELECT 1 FROM bans WHERE identity_id = ?");
    // Stopping here protects the figures set aside by the first ban; the identity row has been
    // emptied since and would replace them with zeros.
    if (q.Bind(1, row->id).Step()) return false;
  }
  const RankedFigures& f = row->figures;
  Statement insert = Prepare(
      "INSERT INTO bans (identity_id, reason, best_score, best_order, pk_count, pk_victory, "
      "pk_defeat)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)");
  insert.Bind(1, row->id).Bind(2, reason);
  // Unbound parameters store NULL, so Unban can tell that there was no best to give back.
  if (f.bestScore) insert.Bind(3, *f.bestScore).Bind(4, f.bestOrder);
  insert.Bind(5, f.pkCount).Bind(6, f.pkVictory).Bind(7, f.pkDefeat).Run();
  RankDeltas deltas;
  // The changes are worked out from the figures loaded above, which are what the trees counted.
  // StoreRanked changes the database and leaves this copy as it was.
  AddRanked(deltas, f, -1);
  StoreRanked(row->id, RankedFigures{});
  ApplyRankDeltas(deltas.Merged());
  tx.Commit();
  return true;
}

bool SqliteStorage::Unban(const std::string& uidHash) {
  Transaction tx(*this, true);
  auto row = LoadRanked(uidHash);
  if (!row) throw StorageError("unknown identity");
  RankedFigures kept;
  {
    Statement q = Prepare(
        "SELECT best_score, best_order, pk_count, pk_victory, pk_defeat FROM bans WHERE "
        "identity_id = ?");
    // Not banned: nothing to give back, and the caller gets false.
    if (!q.Bind(1, row->id).Step()) return false;
    if (!q.IsNull(0)) kept.bestScore = q.Int(0), kept.bestOrder = q.Int(1);
    kept.pkCount = q.Int(2);
    kept.pkVictory = q.Int(3);
    kept.pkDefeat = q.Int(4);
  }
  // Whatever landed while the ban was on (a result already on its way) adds to what was kept.
  RankedFigures merged = MergeRanked(kept, row->figures);
  RankDeltas deltas;
  // What landed during the ban is already in the trees, so it is taken out before the merged
  // figures go in; otherwise the identity would be counted twice. Nodes where the two agree cancel
  // in Merged.
  AddRanked(deltas, row->figures, -1);
  AddRanked(deltas, merged, +1);
  StoreRanked(row->id, merged);
  // Removed in the same transaction that restores the figures, so they are never held in both
  // places or lost between them.
  Prepare("DELETE FROM bans WHERE identity_id = ?").Bind(1, row->id).Run();
  ApplyRankDeltas(deltas.Merged());
  tx.Commit();
  return true;
}

RenameResult SqliteStorage::OperatorRename(const std::string& uidHash, const std::string& nickname) {
  return RenameIdentity(uidHash, nickname, false);
}

// Clears the current figures and those a ban has set aside. The ban itself stays, as do the duel
// rows, so the daily limit per pair still counts them.
void SqliteStorage::ResetScores(const std::string& uidHash) {
  Transaction tx(*this, true);
  auto row = LoadRanked(uidHash);
  if (!row) throw StorageError("unknown identity");
  RankDeltas deltas;
  AddRanked(deltas, row->figures, -1);
  StoreRanked(row->id, RankedFigures{});
  // Without this, a later Unban would bring the old figures back. For an identity that is not
  // banned it matches no row.
  Prepare(
      "UPDATE bans SET best_score = NULL, best_order = NULL, pk_count = 0, pk_victory = 0, "
      "pk_defeat = 0"
      " WHERE identity_id = ?")
      .Bind(1, row->id)
      .Run();
  ApplyRankDeltas(deltas.Merged());
  tx.Commit();
}

// Takes the uid itself and hashes it, while Ban and Unban expect the hash. An unknown uid gives
// false.
bool SqliteStorage::IsBanned(const std::string& uid) {
  Statement q = Prepare(
      "SELECT 1 FROM bans b JOIN identities i ON i.id = b.identity_id WHERE i.uid_hash = ?");
  return q.Bind(1, UidHash(uid)).Step();
}

// Returns hashes, so a caller has to apply UidHash to a uid before looking for it in the list.
std::vector<std::string> SqliteStorage::BannedKeys() {
  std::vector<std::string> out;
  Statement q = Prepare("SELECT i.uid_hash FROM bans b JOIN identities i ON i.id = b.identity_id");
  while (q.Step()) out.push_back(q.Text(0));
  return out;
}

}  // namespace qv::server
