#include "server/storage/storage_worker.h"

#include <algorithm>
#include <exception>

#include "server/log.h"

namespace qv::server {

StorageWorker::StorageWorker(std::unique_ptr<Storage> backend, Jobs jobs, StorageLimits limits)
    : backend(std::move(backend)), limits(limits), runInline(jobs == Jobs::Inline) {
  if (!runInline) thread = std::thread([this] { Loop(); });
}

StorageWorker::~StorageWorker() { Stop(); }

StorageWorker::Depths StorageWorker::Pending() {
  std::lock_guard lock(mutex);
  return Depths{logins.size(), jobs.size(), scoreOrder.size()};
}

void StorageWorker::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  // A job that stops the worker cannot wait for itself; the loop ends after it.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

bool StorageWorker::Enqueue(std::function<void(Storage&)> job, Lane lane, WhenFull whenFull) {
  std::unique_lock lock(mutex);
  if (runInline) {
    job(*backend);
    return true;
  }
  if (drained) {
    // The thread is gone: run the late job here, under the lock that keeps the
    // backend to one caller at a time, rather than lose a write.
    QVS_LOG_WARN("storage: a job arrived after the worker stopped; running it inline");
    job(*backend);
    return true;
  }
  auto& queue = lane == Lane::Login ? logins : jobs;
  std::size_t cap = lane == Lane::Login ? limits.maxQueuedLogins : limits.maxQueuedJobs;
  if (whenFull == WhenFull::Refuse && queue.size() >= cap) {
    lock.unlock();
    QVS_LOG_LIMITED(Warning, "storage: " << (lane == Lane::Login ? "logins" : "jobs")
                                         << " queue full (" << cap << "); refused one");
    return false;
  }
  queue.push_back(std::move(job));
  lock.unlock();
  wake.notify_one();
  return true;
}

void StorageWorker::PostBestScore(std::string uid, std::int64_t score,
                                  boost::asio::any_io_executor executor,
                                  std::function<void(bool)> done) {
  std::unique_lock lock(mutex);
  if (runInline || drained) {
    ScoreGroup group;
    group.posts.push_back({std::move(uid), score});
    group.waiters.push_back({});
    group.waiters.back().push_back({score, std::move(executor), std::move(done)});
    ++scoreWaiters;
    WriteScoreGroup(std::move(group));
    return;
  }
  if (scoreWaiters >= limits.maxPendingScorePosts) {
    lock.unlock();
    QVS_LOG_LIMITED(Warning, "storage: " << limits.maxPendingScorePosts
                                         << " best scores waiting already; refused one");
    boost::asio::post(executor, [done = std::move(done)] { done(false); });
    return;
  }
  auto [it, fresh] = scores.try_emplace(uid);
  if (fresh) {
    it->second.highest = score;
    scoreOrder.push_back(std::move(uid));
  } else {
    it->second.highest = std::max(it->second.highest, score);
  }
  it->second.waiters.push_back({score, std::move(executor), std::move(done)});
  ++scoreWaiters;
  lock.unlock();
  wake.notify_one();
}

StorageWorker::ScoreGroup StorageWorker::TakeScoreGroup() {
  ScoreGroup group;
  while (!scoreOrder.empty() && group.posts.size() < std::max<std::size_t>(1, limits.scoreGroup)) {
    auto it = scores.find(scoreOrder.front());
    group.posts.push_back({std::move(scoreOrder.front()), it->second.highest});
    group.waiters.push_back(std::move(it->second.waiters));
    scores.erase(it);
    scoreOrder.pop_front();
  }
  return group;
}

// Called with the lock held when inline, without it on the worker's thread.
void StorageWorker::WriteScoreGroup(ScoreGroup group) {
  std::vector<std::optional<std::int64_t>> bests;
  RunGuarded([&] { bests = backend->PostBestScores(group.posts); });
  std::size_t answered = 0;
  for (std::size_t i = 0; i < group.posts.size(); ++i) {
    bool stored = i < bests.size() && bests[i].has_value();
    std::int64_t best = stored ? *bests[i] : 0;
    for (auto& w : group.waiters[i]) {
      // What was written is the identity's highest pending post, so every post
      // of the group is covered by it; checked per post all the same.
      bool durable = stored && best >= w.score;
      boost::asio::post(w.executor, [done = std::move(w.done), durable] { done(durable); });
      ++answered;
    }
  }
  if (runInline || drained) {
    scoreWaiters -= answered;
  } else {
    std::lock_guard lock(mutex);
    scoreWaiters -= answered;
  }
}

bool StorageWorker::RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    QVS_LOG_ERROR("storage: " << e.what());
  } catch (...) {
    QVS_LOG_ERROR("storage: a job failed with an unknown exception");
  }
  return false;
}

bool StorageWorker::Idle() const { return logins.empty() && jobs.empty() && scoreOrder.empty(); }

void StorageWorker::Loop() {
  for (;;) {
    std::function<void(Storage&)> job;
    ScoreGroup group;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !Idle(); });
      // Drain before leaving: Stop promises that every queued job runs.
      if (Idle()) {
        drained = true;
        return;
      }
      if (!logins.empty()) {
        job = std::move(logins.front());
        logins.pop_front();
      } else if (!jobs.empty() && (jobsTurn || scoreOrder.empty())) {
        job = std::move(jobs.front());
        jobs.pop_front();
        jobsTurn = false;
      } else {
        group = TakeScoreGroup();
        jobsTurn = true;
      }
    }
    // Submit's wrapper guards the backend call; this catches what posting the
    // result may throw, so one bad job never ends the thread.
    if (job) {
      RunGuarded([&] { job(*backend); });
    } else {
      RunGuarded([&] { WriteScoreGroup(std::move(group)); });
    }
  }
}

}  // namespace qv::server
