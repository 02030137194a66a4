#include "server/storage/storage_worker.h"

#include <exception>

#include "server/log.h"

namespace qv::server {

StorageWorker::StorageWorker(std::unique_ptr<Storage> backend, Jobs jobs)
    : backend(std::move(backend)), runInline(jobs == Jobs::Inline) {
  if (!runInline) thread = std::thread([this] { Loop(); });
}

StorageWorker::~StorageWorker() { Stop(); }

void StorageWorker::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  // A job that stops the worker cannot wait for itself; the loop ends after it.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void StorageWorker::Enqueue(std::function<void(Storage&)> job) {
  std::unique_lock lock(mutex);
  if (runInline) {
    job(*backend);
    return;
  }
  if (drained) {
    // The thread is gone: run the late job here, under the lock that keeps the
    // backend to one caller at a time, rather than lose a write.
    QVS_LOG_WARN("storage: a job arrived after the worker stopped; running it inline");
    job(*backend);
    return;
  }
  queue.push_back(std::move(job));
  lock.unlock();
  wake.notify_one();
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

void StorageWorker::Loop() {
  for (;;) {
    std::function<void(Storage&)> job;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      // Drain before leaving: Stop promises that every queued job runs.
      if (queue.empty()) {
        drained = true;
        return;
      }
      job = std::move(queue.front());
      queue.pop_front();
    }
    // Submit's wrapper guards the backend call; this catches what posting the
    // result may throw, so one bad job never ends the thread.
    RunGuarded([&] { job(*backend); });
  }
}

}  // namespace qv::server
