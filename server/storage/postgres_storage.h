#pragma once
// The PostgreSQL backend, for several server instances on one database. Every
// query is a prepared statement with parameters. What must hold across
// instances is the database's to enforce: unique keys for UIDs, nicknames and
// share records, row locks (SELECT … FOR UPDATE) around read-modify-write, and
// rank-tree changes applied in one sorted order so that transactions cannot
// deadlock on them. Transactions that lose a deadlock or serialisation race
// are retried.

#include <libpq-fe.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "server/storage/bans.h"
#include "server/storage/identity_import.h"
#include "server/storage/rank_tree.h"
#include "server/storage/storage.h"

namespace qv::server {

class PostgresStorage final : public Storage {
 public:
  /// Connects with a libpq connection URI (PG* environment variables fill in
  /// what it leaves out); does not migrate.
  explicit PostgresStorage(const std::string& uri);
  ~PostgresStorage() override;
  PostgresStorage(const PostgresStorage&) = delete;
  PostgresStorage& operator=(const PostgresStorage&) = delete;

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
  /// Adds identities in one transaction, then rebuilds the rank trees. Meant
  /// for loading a data set while no server writes to the database.
  void ImportIdentities(const std::vector<ImportRow>& rows);
  /// Recomputes every rank tree from the identities table.
  void RebuildRankTrees();

 private:
  class Result;
  struct Param;
  static IdentityFigures ReadFigures(const Result& r, int i);
  struct RankedRow {
    std::int64_t id = 0;
    RankedFigures figures;
  };
  /// The identity's row, locked for the rest of the transaction.
  std::optional<RankedRow> LockRanked(const std::string& uidHash);
  void StoreRanked(std::int64_t id, const RankedFigures& figures);

  void EnsureConnected();
  Result Query(const char* sql, const std::vector<Param>& params);
  /// Gives every identity without one its nickname's skeleton, inside the migration.
  void FillSkeletons();
  void Simple(const char* sql);
  template <class Fn>
  auto InTransaction(const char* begin, Fn&& fn);
  void ApplyRankDeltas(const std::vector<RankDelta>& deltas);
  void RebuildRankTreesLocked();
  /// Each list's sum over one tree and bucket, read in one query.
  std::vector<std::int64_t> SumNodes(RankTree tree, std::int64_t bucket,
                                     const std::vector<std::vector<RankNode>>& lists);

  PGconn* conn = nullptr;
  std::unordered_map<const char*, std::string> prepared;  // SQL literal → statement name
};

}  // namespace qv::server
