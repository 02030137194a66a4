#pragma once
// The server's storage: identities, nicknames, best scores, duel records and
// share records behind one small interface with two backends (SQLite, the
// embedded default, and PostgreSQL for several instances on one database).
//
// A backend is used from one thread only: the StorageWorker's (see
// storage_worker.h). Every call either succeeds or throws StorageError; the
// worker turns a throw into an empty result for the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::server {

class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Best scores lie in 0..kMaxBestScore (the game holds its score in an int);
/// anything else is a StorageError.
constexpr std::int64_t kMaxBestScore = 2147483647;
/// ScoreRanking and PkRanking return at most this many entries, whatever n asks.
constexpr int kMaxRankingLength = 1000;

struct Identity {
  std::string uid;
  std::string nickname;
  bool renamed = false;        // the one rename the game allows has been used
  std::int64_t bestScore = 0;  // the stored best endless score (0: none yet)
};

struct ScoreEntry {
  std::string nickname;
  std::int64_t score = 0;
  std::int64_t rank = 0;  // 1-based; filled by ScoreRankOf, and by ScoreRanking in order
};

struct PkEntry {
  std::string nickname;
  std::int64_t pkCount = 0;
  std::int64_t pkVictory = 0;
  std::int64_t pkDefeat = 0;
  std::int64_t rank = 0;  // 1-based
};

/// Appends the PK ranking's next row, read in the ranking's order, with its rank:
/// the same wins over the same number of duels share the first one's rank.
inline void AppendPkRow(std::vector<PkEntry>& ranking, PkEntry entry) {
  bool tied = !ranking.empty() && ranking.back().pkVictory == entry.pkVictory &&
              ranking.back().pkCount == entry.pkCount;
  entry.rank = tied ? ranking.back().rank : static_cast<std::int64_t>(ranking.size()) + 1;
  ranking.push_back(std::move(entry));
}

// A duel result the game service decided to count.
struct DuelRecord {
  std::int64_t battleId = 0;
  std::string winnerUid;
  std::string loserUid;
  /// Counted only while the two identities have fewer duels than this recorded in
  /// the last 24 hours, whichever of them won; 0: no limit.
  int pairLimitPerDay = 0;
};

/// One best-score post of a group written in one transaction.
struct ScorePost {
  std::string uid;
  std::int64_t score = 0;
};

/// An identity as an operator sees it (quivra-server admin): never its UID, which
/// the database does not hold, but the hash it is keyed by.
struct IdentityFigures {
  std::string uidHash;  // UidHash(uid); UidTag(uid) is "u:" and its first ten digits
  std::string nickname;
  bool renamed = false;
  std::optional<std::int64_t> bestScore;
  std::int64_t pkCount = 0;
  std::int64_t pkVictory = 0;
  std::int64_t pkDefeat = 0;
  std::int64_t createdAt = 0;  // Unix seconds
  bool banned = false;
  std::string banReason;
  std::int64_t bannedAt = 0;  // Unix seconds
};

struct StorageStats {
  std::int64_t identities = 0;
  std::int64_t banned = 0;
  std::int64_t withScore = 0;   // identities with a best score
  std::int64_t withDuels = 0;   // identities with a counted duel
  std::int64_t duels = 0;       // counted duels
  std::int64_t shares = 0;      // rewarded shares
  std::optional<std::int64_t> topScore;
};

enum class RenameResult {
  Ok,
  UnknownIdentity,
  NicknameTaken,   // another identity holds it or one that reads alike (NicknameSkeleton)
  AlreadyRenamed,  // the identity has used its one rename
};

class Storage {
 public:
  virtual ~Storage() = default;

  /// Brings the schema to the newest version (idempotent).
  virtual void Migrate() = 0;

  // Identities. A new identity gets a unique default nickname that no other
  // identity holds.
  virtual Identity CreateIdentity(const std::string& uid) = 0;
  virtual std::optional<Identity> FindIdentity(const std::string& uid) = 0;
  /// Stores `nickname` exactly as given (the caller has checked the text).
  virtual RenameResult Rename(const std::string& uid, const std::string& nickname) = 0;

  /// Keeps the highest score per identity; returns the stored best after the
  /// post. Durable when it returns. Unknown identity: StorageError.
  virtual std::int64_t PostBestScore(const std::string& uid, std::int64_t score) = 0;
  /// Several posts in one transaction (one sync to disk for all), in order: per
  /// post the stored best after it, or none for a post of an unknown identity or a
  /// score out of range (the others are still written). Durable when it returns;
  /// a failing write throws and writes none of them. Backends that cannot group
  /// post one by one.
  virtual std::vector<std::optional<std::int64_t>> PostBestScores(const std::vector<ScorePost>& posts) {
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(posts.size());
    for (const auto& post : posts) {
      if (post.score < 0 || post.score > kMaxBestScore || !FindIdentity(post.uid)) {
        out.emplace_back();
        continue;
      }
      out.emplace_back(PostBestScore(post.uid, post.score));
    }
    return out;
  }
  /// Best first; ties: the earlier score first. Identities without a score are left out.
  virtual std::vector<ScoreEntry> ScoreRanking(int n) = 0;
  /// The identity's own entry with its rank, or none (unknown, or no score).
  virtual std::optional<ScoreEntry> ScoreRankOf(const std::string& uid) = 0;

  /// Durable when it returns. False, and nothing changes, when the pair has
  /// reached its limit.
  virtual bool RecordDuel(const DuelRecord& record) = 0;
  /// By wins, then win rate, then fewer duels. Identities without a counted duel are left out.
  /// Equal records share a rank (1 + the number of better records); among
  /// them the older identity is listed first.
  virtual std::vector<PkEntry> PkRanking(int n) = 0;
  virtual std::optional<PkEntry> PkRankOf(const std::string& uid) = 0;

  // Share rewards: one per user id, share type and day (the caller's day
  // number in its configured time zone).
  virtual bool HasShared(std::int64_t userId, int shareType, std::int64_t day) = 0;
  /// Records the share; false (and nothing changes) when one exists already.
  virtual bool RecordShare(std::int64_t userId, int shareType, std::int64_t day) = 0;

  // Operators' side. A banned identity cannot log in and is left out of both
  // rankings; its best score and duel figures are kept aside, and unbanning
  // puts them back. Identities are named by their UID hash here.

  /// The identities an operator's word names: a nickname (as stored, or as it
  /// folds), or a UidTag ("u:" and hex digits, a prefix of the hash).
  virtual std::vector<std::string> FindIdentityKeys(const std::string& nicknameOrTag) = 0;
  virtual std::optional<IdentityFigures> Figures(const std::string& uidHash) = 0;
  /// Every identity, oldest first.
  virtual void ForEachIdentity(const std::function<void(const IdentityFigures&)>& visit) = 0;
  virtual StorageStats Stats() = 0;
  /// False when it is banned already (the reason stays as it was). Unknown: StorageError.
  virtual bool Ban(const std::string& uidHash, const std::string& reason) = 0;
  /// False when it was not banned. Unknown: StorageError.
  virtual bool Unban(const std::string& uidHash) = 0;
  /// Renames without using up the player's own one rename.
  virtual RenameResult OperatorRename(const std::string& uidHash, const std::string& nickname) = 0;
  /// Clears the best score and the duel figures (the duel log stays). Unknown: StorageError.
  virtual void ResetScores(const std::string& uidHash) = 0;
  /// By UID, for logins.
  virtual bool IsBanned(const std::string& uid) = 0;
  /// The hashes of every banned identity, for a running server to act on.
  virtual std::vector<std::string> BannedKeys() = 0;
};

/// "sqlite:PATH" or "postgresql://…" (libpq's connection URI), opened and
/// migrated to the newest schema. Throws StorageError when the database cannot
/// be opened or comes from a newer server.
std::unique_ptr<Storage> OpenStorage(const std::string& spec);

}  // namespace qv::server
