#include "server/network_loops.h"

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace qv::server {
namespace {

namespace asio = boost::asio;

TEST(NetworkLoopsTest, EachLoopRunsOnAThreadOfItsOwnAndStopEndsRun) {
  for (auto spin : {std::chrono::microseconds(0), std::chrono::microseconds(100)}) {
    NetworkLoops loops(3, spin);
    auto pick = loops.Picker();
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> ran{0};
    // Six picks visit the three loops twice each.
    for (int i = 0; i < 6; ++i)
      asio::post(pick(), [&] {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        if (++ran == 6) loops.Stop();
      });
    loops.Run();
    EXPECT_EQ(ran, 6);
    EXPECT_EQ(threads.size(), 3u);
  }
}

TEST(NetworkLoopsTest, DrainRunsWhatIsLeftOnEveryLoop) {
  NetworkLoops loops(2, std::chrono::microseconds(0));
  auto pick = loops.Picker();
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  loops.Stop();
  // Queued after the stop, the second loop's handler posts back to the first:
  // a drain must follow it, so nothing is left holding what it captured.
  asio::io_context& first = pick();
  asio::io_context& second = pick();
  asio::post(second, [&first, held = std::move(held)]() mutable {
    asio::post(first, [held = std::move(held)] {});
  });
  EXPECT_FALSE(watch.expired());
  loops.Drain();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qv::server
