// The storage backend behind a stopwatch: each call's time on the storage thread
// goes to quivra_storage_job_duration_seconds under its kind. Every Storage
// method is forwarded here; a new one must be too.

#include "server/metrics/metrics.h"
#include "server/storage/storage.h"

namespace qv::server::metrics {

namespace {

namespace pm = prometheus;

// Upper bounds in seconds, from 0.1 ms to 1 s; longer calls show only in the +Inf bucket.
const pm::Histogram::BucketBoundaries kStorageBuckets = {
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1};

// A call that throws is timed too: a failing database is often a slow one.
template <class Fn>
auto Time(pm::Histogram& histogram, Fn&& fn) -> decltype(fn()) {
  // The destructor does the measuring, so it runs on a return and on a throw alike, and the
  // exception goes on to the caller. It also lets one template serve calls with and without a
  // result.
  struct Observe {
    pm::Histogram& h;
    std::chrono::steady_clock::time_point start;
    ~Observe() { h.Observe(SecondsSince(start)); }
  } observe{histogram, std::chrono::steady_clock::now()};
  // The result is complete before observe is destroyed, so the whole call is inside the measured
  // time. For a void call this is still a valid return.
  return fn();
}

// Passes arguments, results and exceptions through unchanged and adds no locking of its own. If
// Storage gains a method with a default body and it is not overridden here, callers get that
// default and the backend's version is never reached.
class TimedStorage final : public Storage {
 public:
  // Takes ownership of the backend, which must not be null: every forwarded call dereferences it
  // without a check.
  explicit TimedStorage(std::unique_ptr<Storage> backend) : backend(std::move(backend)) {}

  void Migrate() override {
    Time(migrate, [&] { backend->Migrate(); });
  }
  Identity CreateIdentity(const std::string& uid) override {
    // Capturing by reference is enough, here and below, because Time runs the lambda before it
    // returns, while the arguments are still alive.
    return Time(createIdentity, [&] { return backend->CreateIdentity(uid); });
  }
  std::optional<Identity> FindIdentity(const std::string& uid) override {
    return Time(findIdentity, [&] { return backend->FindIdentity(uid); });
  }
  RenameResult Rename(const std::string& uid, const std::string& nickname) override {
    return Time(rename, [&] { return backend->Rename(uid, nickname); });
  }
  std::int64_t PostBestScore(const std::string& uid, std::int64_t score) override {
    return Time(postBestScore, [&] { return backend->PostBestScore(uid, score); });
  }
  std::vector<std::optional<std::int64_t>> PostBestScores(
      const std::vector<ScorePost>& posts) override {
    // The batch is one observation however many posts it holds: 50 posts add 1 to the histogram's
    // count, so this kind's times depend on batch size.
    return Time(postBestScores, [&] { return backend->PostBestScores(posts); });
  }
  std::vector<ScoreEntry> ScoreRanking(int n) override {
    return Time(scoreRanking, [&] { return backend->ScoreRanking(n); });
  }
  std::optional<ScoreEntry> ScoreRankOf(const std::string& uid) override {
    return Time(scoreRankOf, [&] { return backend->ScoreRankOf(uid); });
  }
  bool RecordDuel(const DuelRecord& record) override {
    return Time(recordDuel, [&] { return backend->RecordDuel(record); });
  }
  std::vector<PkEntry> PkRanking(int n) override {
    return Time(pkRanking, [&] { return backend->PkRanking(n); });
  }
  std::optional<PkEntry> PkRankOf(const std::string& uid) override {
    return Time(pkRankOf, [&] { return backend->PkRankOf(uid); });
  }
  bool HasShared(std::int64_t userId, int shareType, std::int64_t day) override {
    return Time(hasShared, [&] { return backend->HasShared(userId, shareType, day); });
  }
  bool RecordShare(std::int64_t userId, int shareType, std::int64_t day) override {
    return Time(recordShare, [&] { return backend->RecordShare(userId, shareType, day); });
  }

  // The operators' commands and the ban checks.
  std::vector<std::string> FindIdentityKeys(const std::string& nicknameOrTag) override {
    // The operators' calls share one histogram, so a quick ban and a walk over all identities land
    // in the same series.
    return Time(admin, [&] { return backend->FindIdentityKeys(nicknameOrTag); });
  }
  std::optional<IdentityFigures> Figures(const std::string& uidHash) override {
    return Time(admin, [&] { return backend->Figures(uidHash); });
  }
  void ForEachIdentity(const std::function<void(const IdentityFigures&)>& visit) override {
    // Time spent in `visit` during the backend's call is counted too, so a slow visitor makes the
    // storage look slow.
    Time(admin, [&] { backend->ForEachIdentity(visit); });
  }
  StorageStats Stats() override {
    return Time(admin, [&] { return backend->Stats(); });
  }
  bool Ban(const std::string& uidHash, const std::string& reason) override {
    return Time(admin, [&] { return backend->Ban(uidHash, reason); });
  }
  bool Unban(const std::string& uidHash) override {
    return Time(admin, [&] { return backend->Unban(uidHash); });
  }
  RenameResult OperatorRename(const std::string& uidHash, const std::string& nickname) override {
    return Time(admin, [&] { return backend->OperatorRename(uidHash, nickname); });
  }
  void ResetScores(const std::string& uidHash) override {
    Time(admin, [&] { backend->ResetScores(uidHash); });
  }
  bool IsBanned(const std::string& uid) override {
    // Has a kind of its own, which keeps ban checks apart from the operators' figures under admin.
    return Time(isBanned, [&] { return backend->IsBanned(uid); });
  }
  std::vector<std::string> BannedKeys() override {
    return Time(bannedKeys, [&] { return backend->BannedKeys(); });
  }

 private:
  // Finds or creates the series for a kind, so several wrapped backends in one process add to the
  // same histograms. Being static, it can be called from the member initialisers below, before the
  // object is complete.
  static pm::Histogram& Kind(const char* kind) {
    return Get().storageJobs.Add({{"kind", kind}}, kStorageBuckets);
  }

  std::unique_ptr<Storage> backend;
  // These references are bound when the object is constructed. Every kind is therefore exported
  // with zero counts before its first call, and a storage call needs no label lookup. A new kind
  // needs a line here as well as its forwarding method.
  pm::Histogram& migrate = Kind("migrate");
  pm::Histogram& createIdentity = Kind("create_identity");
  pm::Histogram& findIdentity = Kind("find_identity");
  pm::Histogram& rename = Kind("rename");
  pm::Histogram& postBestScore = Kind("post_best_score");
  pm::Histogram& postBestScores = Kind("post_best_scores");
  pm::Histogram& scoreRanking = Kind("score_ranking");
  pm::Histogram& scoreRankOf = Kind("score_rank_of");
  pm::Histogram& recordDuel = Kind("record_duel");
  pm::Histogram& pkRanking = Kind("pk_ranking");
  pm::Histogram& pkRankOf = Kind("pk_rank_of");
  pm::Histogram& hasShared = Kind("has_shared");
  pm::Histogram& recordShare = Kind("record_share");
  pm::Histogram& admin = Kind("admin");
  pm::Histogram& isBanned = Kind("is_banned");
  pm::Histogram& bannedKeys = Kind("banned_keys");
};

}  // namespace

// The caller gives up the backend and gets back a Storage to use in its place; destroying that
// destroys the backend too.
std::unique_ptr<Storage> Timed(std::unique_ptr<Storage> backend) {
  return std::make_unique<TimedStorage>(std::move(backend));
}

}  // namespace qv::server::metrics
