#pragma once
// Runs a storage backend on a thread of its own, so a slow disk or database
// never stalls the io_context: the relay never waits on it, and logins and
// score posts complete asynchronously.
//
//   worker.Submit([uid](Storage& s) { return s.FindIdentity(uid); }, executor,
//                 [](std::optional<std::optional<Identity>> found) { ... }, Lane::Login);
//   worker.PostBestScore(uid, score, executor, [](bool durable) { ... });
//
// `done` runs on `executor` with the job's result, or with nullopt when the
// backend threw (logged by the worker) or the job's lane was full; a job
// returning void gets a bool (true = it ran through).
//
// The queue is bounded and shared fairly. Jobs wait in three lanes: logins and
// new identities go first; the other jobs (rankings, renames, shares, duel
// records) take turns with groups of best-score posts. Posts wait per identity:
// however many one identity sends, only its highest is written, and a group of
// identities is written in one transaction. Within a lane jobs run in order.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/storage/storage.h"

namespace qv::server {

struct StorageLimits {
  std::size_t maxQueuedLogins = 10000;      // logins and new identities waiting
  std::size_t maxQueuedJobs = 10000;        // other jobs waiting
  std::size_t maxPendingScorePosts = 10000; // posts not yet acknowledged, written or not
  std::size_t scoreGroup = 64;              // identities' posts written in one transaction
};

class StorageWorker {
 public:
  /// Where jobs run. The server gives them a thread of their own; a one-threaded
  /// driver (the fuzz harnesses) runs each at once on the thread that submits it, so
  /// that all a message causes has happened once the io_context has no handler left.
  /// Results go through the executor either way.
  enum class Jobs { OwnThread, Inline };
  enum class Lane { Login, Normal };
  /// Refuse: a job that finds its lane full fails at once. Queue: it waits
  /// however full the lane is, for writes nobody could retry (duel records).
  enum class WhenFull { Refuse, Queue };

  explicit StorageWorker(std::unique_ptr<Storage> backend, Jobs jobs = Jobs::OwnThread,
                         StorageLimits limits = {});
  /// Runs every job already submitted, then joins (no lost writes).
  ~StorageWorker();
  StorageWorker(const StorageWorker&) = delete;
  StorageWorker& operator=(const StorageWorker&) = delete;

  template <class Job, class Done>
  void Submit(Job job, boost::asio::any_io_executor executor, Done done, Lane lane = Lane::Normal,
              WhenFull whenFull = WhenFull::Refuse) {
    using Result = std::invoke_result_t<Job&, Storage&>;
    auto finish = [executor](Done& done, std::optional<Wrapped<Result>> result) {
      boost::asio::post(executor, [done = std::move(done), result = std::move(result)]() mutable {
        if constexpr (std::is_void_v<Result>) {
          done(result.has_value());
        } else {
          done(std::move(result));
        }
      });
    };
    auto shared = std::make_shared<Done>(std::move(done));
    bool queued = Enqueue(
        [job = std::move(job), shared, finish](Storage& storage) mutable {
          std::optional<Wrapped<Result>> result;
          RunGuarded([&] {
            if constexpr (std::is_void_v<Result>) {
              job(storage);
              result.emplace();
            } else {
              result.emplace(job(storage));
            }
          });
          finish(*shared, std::move(result));
        },
        lane, whenFull);
    if (!queued) finish(*shared, std::nullopt);
  }

  /// Keeps the higher of `score` and the identity's best. `done(true)` once a best
  /// at least as high is durable; `done(false)` when the post was refused (too many
  /// waiting), the identity is unknown, the score is out of range or storage failed.
  void PostBestScore(std::string uid, std::int64_t score, boost::asio::any_io_executor executor,
                     std::function<void(bool)> done);

  /// What waits in each lane: jobs not yet started, identities with a score post not yet written.
  struct Depths {
    std::size_t logins = 0, jobs = 0, scores = 0;
  };
  Depths Pending();

  /// Stops taking jobs once the queued ones have run; joins the thread.
  void Stop();

 private:
  struct Unit {};
  template <class R>
  using Wrapped = std::conditional_t<std::is_void_v<R>, Unit, R>;

  struct ScoreWaiter {
    std::int64_t score;
    boost::asio::any_io_executor executor;
    std::function<void(bool)> done;
  };
  // One identity's posts not yet taken for writing.
  struct PendingScore {
    std::int64_t highest = 0;
    std::vector<ScoreWaiter> waiters;
  };
  struct ScoreGroup {
    std::vector<ScorePost> posts;
    std::vector<std::vector<ScoreWaiter>> waiters;  // per post
  };

  /// False when the lane is full and the job may be refused.
  bool Enqueue(std::function<void(Storage&)> job, Lane lane, WhenFull whenFull);
  /// Runs `fn`, logging and swallowing what it throws; false when it threw.
  static bool RunGuarded(const std::function<void()>& fn);
  /// Takes up to `limits.scoreGroup` identities' posts, oldest first (lock held).
  ScoreGroup TakeScoreGroup();
  void WriteScoreGroup(ScoreGroup group);
  bool Idle() const;  // lock held
  void Loop();

  std::unique_ptr<Storage> backend;
  const StorageLimits limits;
  std::mutex mutex;  // guards the lanes and the flags: submitters run on the io_context's threads
  std::condition_variable wake;
  std::deque<std::function<void(Storage&)>> logins;
  std::deque<std::function<void(Storage&)>> jobs;
  std::deque<std::string> scoreOrder;  // UIDs in the order their pending posts began
  std::unordered_map<std::string, PendingScore> scores;
  std::size_t scoreWaiters = 0;  // every post not yet answered, the group being written included
  bool jobsTurn = false;         // a job goes next, then a score group, and so on
  bool stopping = false;
  bool drained = false;  // the thread has left its loop and no longer touches the backend
  const bool runInline;
  std::thread thread;
};

}  // namespace qv::server
