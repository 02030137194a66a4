#pragma once
// The server's network threads: an io_context per thread, so no two threads
// meet on one scheduler's lock, and sockets spread over them round robin.
//
//   NetworkLoops loops(config.threads, config.spin);
//   GameService game(loops.Main(), worker, config.game, loops.Picker());
//   loops.Run();    // every loop on a thread of its own, until Stop()
//
// A loop may poll on for `spin` after it runs out of work before it sleeps in
// the kernel, for a message that crosses from another loop's thread; a duel's
// two sides share a loop, so the server's default is 0: run() sleeps in
// epoll_wait as soon as its queue is empty. An idle server spins at most once
// per burst and then sleeps.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qv::server {

/// The io_context a new socket is to live on.
using ContextPicker = std::function<boost::asio::io_context&()>;

class NetworkLoops {
 public:
  NetworkLoops(int threads, std::chrono::microseconds spin);
  NetworkLoops(const NetworkLoops&) = delete;
  NetworkLoops& operator=(const NetworkLoops&) = delete;

  /// The first loop: the services' own state, timers and signals live here.
  boost::asio::io_context& Main() { return *loops.front(); }
  /// Each call the next loop, round robin.
  ContextPicker Picker();

  /// Runs every loop, the first on the calling thread, until Stop().
  void Run();
  /// Ends Run from any thread.
  void Stop();
  /// After Run (or instead of it): runs what is still queued on every loop
  /// until nothing is, so no handler that holds a socket of another loop is
  /// left behind when the loops are destroyed. The services must still exist.
  void Drain();

 private:
  void RunOne(boost::asio::io_context& io);

  std::chrono::microseconds spin;
  std::vector<std::unique_ptr<boost::asio::io_context>> loops;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards;
  std::atomic<unsigned> next{0};
};

}  // namespace qv::server
