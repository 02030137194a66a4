#include "server/network_loops.h"

#include <thread>

namespace qv::server {

namespace asio = boost::asio;

NetworkLoops::NetworkLoops(int threads, std::chrono::microseconds spin) : spin(spin) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    loops.push_back(std::make_unique<asio::io_context>(1));
    // A loop with no socket yet must not return from Run.
    guards.push_back(asio::make_work_guard(*loops.back()));
  }
}

ContextPicker NetworkLoops::Picker() {
  return [this]() -> asio::io_context& {
    return *loops[next.fetch_add(1, std::memory_order_relaxed) % loops.size()];
  };
}

void NetworkLoops::RunOne(asio::io_context& io) {
  using Clock = std::chrono::steady_clock;
  // Without a spin, run() waits in the kernel only once its queue is empty: one
  // epoll_wait a wake-up, where poll() would add one that finds nothing.
  if (spin.count() == 0) {
    io.run();
    return;
  }
  while (!io.stopped()) {
    if (io.poll() > 0) continue;
    if (spin.count() > 0) {
      bool more = false;
      for (auto until = Clock::now() + spin; !more && Clock::now() < until && !io.stopped();)
        more = io.poll_one() > 0;
      if (more) continue;
    }
    if (io.run_one() == 0) return;  // stopped, or out of work
  }
}

void NetworkLoops::Run() {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < loops.size(); ++i) threads.emplace_back([this, i] { RunOne(*loops[i]); });
  RunOne(*loops.front());
  for (auto& t : threads) t.join();
}

void NetworkLoops::Stop() {
  for (auto& io : loops) io->stop();
}

void NetworkLoops::Drain() {
  guards.clear();
  // Bounded: a handler that re-arms itself for ever must not hang the stop.
  for (int pass = 0, ran = 1; ran && pass < 10000; ++pass) {
    ran = 0;
    for (auto& io : loops) {
      io->restart();
      if (io->poll() > 0) ran = 1;
    }
  }
  Stop();
}

}  // namespace qv::server
