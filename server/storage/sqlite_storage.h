#pragma once
// The embedded backend: one SQLite file in WAL mode. Every write is its own
// transaction, committed with synchronous=FULL before the call returns, so an
// acknowledged write survives a crash or a power cut. Write transactions take
// the write lock up front (BEGIN IMMEDIATE): a second process on the same file
// waits its turn (busy timeout) instead of failing half-way.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <vector>

#include "server/storage/bans.h"
#include "server/storage/identity_import.h"
#include "server/storage/rank_tree.h"
#include "server/storage/storage.h"

namespace qv::server {

class SqliteStorage final : public Storage {
 public:
  /// Opens (creating the file and its parent folders) without migrating.
  explicit SqliteStorage(const std::string& path);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  void Migrate() override;

  Identity CreateIdentity(const std::string& uid) override;
  std::optional<Identity> FindIdentity(const std::string& uid) override;
  RenameResult Rename(const std::string& uid, const std::string& nickname) override;

  std::int64_t PostBestScore(const std::string& uid, std::int64_t score) override;
  std::vector<std::optional<std::int64_t>> PostBestScores(const std::vector<ScorePost>& posts) override;
  std::vector<ScoreEntry> ScoreRanking(int n) override;
  std::optional<ScoreEntry> ScoreRankOf(const std::string& uid) override;

  bool RecordDuel(const DuelRecord& record) override;
  std::vector<PkEntry> PkRanking(int n) override;
  std::optional<PkEntry> PkRankOf(const std::string& uid) override;

  bool HasShared(std::int64_t userId, int shareType, std::int64_t day) override;
  bool RecordShare(std::int64_t userId, int shareType, std::int64_t day) override;

  std::vector<std::string> FindIdentityKeys(const std::string& nicknameOrTag) override;
  std::optional<IdentityFigures> Figures(const std::string& uidHash) override;
  void ForEachIdentity(const std::function<void(const IdentityFigures&)>& visit) override;
  StorageStats Stats() override;
  bool Ban(const std::string& uidHash, const std::string& reason) override;
  bool Unban(const std::string& uidHash) override;
  RenameResult OperatorRename(const std::string& uidHash, const std::string& nickname) override;
  void ResetScores(const std::string& uidHash) override;
  bool IsBanned(const std::string& uid) override;
  std::vector<std::string> BannedKeys() override;

  using ImportRow = IdentityImport;
  /// Adds identities in one transaction, then rebuilds the rank trees.
  /// Nicknames must be unique like any other.
  void ImportIdentities(const std::vector<ImportRow>& rows);
  /// Recomputes every rank tree from the identities table.
  void RebuildRankTrees();

 private:
  class Statement;
  class Transaction;

  Statement Prepare(const char* sql);
  void ExecScript(const char* sql);
  std::int64_t NextCounter(const char* name);
  /// Gives every identity without one its nickname's skeleton, inside the migration.
  void FillSkeletons();
  struct RankedRow {
    std::int64_t id = 0;
    RankedFigures figures;
  };
  std::optional<RankedRow> LoadRanked(const std::string& uidHash);
  RenameResult RenameIdentity(const std::string& uidHash, const std::string& nickname, bool own);
  void StoreRanked(std::int64_t id, const RankedFigures& figures);
  void ApplyRankDeltas(const std::vector<RankDelta>& deltas);
  std::int64_t SumNodes(const std::vector<RankNode>& nodes);
  void RebuildRankTreesLocked();

  sqlite3* db = nullptr;
  std::string path;
  std::unordered_map<const char*, sqlite3_stmt*> statements;  // keyed by the SQL literal
};

}  // namespace qv::server
