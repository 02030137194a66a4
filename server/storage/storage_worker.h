#pragma once
// Runs a storage backend on a thread of its own, so a slow disk or database
// never stalls the io_context: the relay never waits on it, and logins and
// score posts complete asynchronously.
//
//   worker.Submit([uid](Storage& s) { return s.FindIdentity(uid); }, executor,
//                 [](std::optional<std::optional<Identity>> found) { ... });
//
// `done` runs on `executor` with the job's result, or with nullopt when the
// backend threw (logged by the worker); a job returning void gets a bool
// (true = it ran through). Jobs run one at a time, in order.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "server/storage/storage.h"

namespace qv::server {

class StorageWorker {
 public:
  /// Where jobs run. The server gives them a thread of their own; a one-threaded
  /// driver (the fuzz harnesses) runs each at once on the thread that submits it, so
  /// that all a message causes has happened once the io_context has no handler left.
  /// Results go through the executor either way.
  enum class Jobs { OwnThread, Inline };

  explicit StorageWorker(std::unique_ptr<Storage> backend, Jobs jobs = Jobs::OwnThread);
  /// Runs every job already submitted, then joins (no lost writes).
  ~StorageWorker();
  StorageWorker(const StorageWorker&) = delete;
  StorageWorker& operator=(const StorageWorker&) = delete;

  template <class Job, class Done>
  void Submit(Job job, boost::asio::any_io_executor executor, Done done) {
    using Result = std::invoke_result_t<Job&, Storage&>;
    Enqueue([job = std::move(job), executor, done = std::move(done)](Storage& storage) mutable {
      std::optional<Wrapped<Result>> result;
      RunGuarded([&] {
        if constexpr (std::is_void_v<Result>) {
          job(storage);
          result.emplace();
        } else {
          result.emplace(job(storage));
        }
      });
      boost::asio::post(executor, [done = std::move(done), result = std::move(result)]() mutable {
        if constexpr (std::is_void_v<Result>) {
          done(result.has_value());
        } else {
          done(std::move(result));
        }
      });
    });
  }

  /// Stops taking jobs once the queued ones have run; joins the thread.
  void Stop();

 private:
  struct Unit {};
  template <class R>
  using Wrapped = std::conditional_t<std::is_void_v<R>, Unit, R>;

  void Enqueue(std::function<void(Storage&)> job);
  /// Runs `fn`, logging and swallowing what it throws; false when it threw.
  static bool RunGuarded(const std::function<void()>& fn);
  void Loop();

  std::unique_ptr<Storage> backend;
  std::mutex mutex;  // guards queue and stopping: Submit runs on the io_context's threads
  std::condition_variable wake;
  std::deque<std::function<void(Storage&)>> queue;
  bool stopping = false;
  bool drained = false;  // the thread has left its loop and no longer touches the backend
  const bool runInline;
  std::thread thread;
};

}  // namespace qv::server
