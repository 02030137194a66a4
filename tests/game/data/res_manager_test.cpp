// ResManager's queue and cache over the engine's asynchronous loads.
#include "game/data/res_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv::game {
namespace {

// An asset whose decoder counts the engine loads that reach the disk.
struct CountedAsset : Asset {
  std::string text;
};
// Atomic because the decoder runs on the loader thread while the tests read the count on their
// own.
std::atomic<int> gDecodes{0};
// The initializer runs before main, so the type is registered once, ahead of every test.
const bool kCountedRegistered = [] {
  Resources::RegisterType<CountedAsset>({{".txt"},
                                         [](AssetSource& s) {
                                           // A request answered from a cache does not reach this
                                           // line, which is how a count of 1 proves that a load
                                           // was shared.
                                           ++gDecodes;
                                           auto a = std::make_shared<CountedAsset>();
                                           a->text.assign(s.bytes.begin(), s.bytes.end());
                                           return a;
                                         },
                                         {}});
  return true;
}();

class ResManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time out of each other's
    // directory.
    temp = std::filesystem::temp_directory_path() /
           ("quivra-res-" + std::to_string(getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(temp / "Data");
    // Two roots: the checked-in fixtures, and a temporary one where a test can add a file while it
    // runs.
    Resources::SetRoots({std::string(QV_SOURCE_DIR) + "/tests/game/data/fixtures", temp});
    // The count is global to the process, so it starts over for each test.
    gDecodes = 0;
    res = GameObject::Create("ResManager")->AddComponent<ResManager>();
  }
  void TearDown() override {
    // The manager goes before the cache and the roots it loads through, and the directory is
    // removed once no root points to it.
    world.Clear();
    Resources::ClearCache();
    Resources::SetRoots({});
    std::filesystem::remove_all(temp);
  }
  // For steps that need frames but wait for no load; it does not sleep.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Tick(1.0f / 60);
  }
  // Loads decode on the loader thread: give it real time, frame by frame.
  void Settle() {
    // Runs at least three frames, even with nothing pending, and at most 2000, which is about a
    // second of sleeping. Running out is not an error here: the checks that follow in the test
    // fail instead.
    for (int i = 0; i < 2000 && (res->PendingCount() > 0 || i < 3); ++i) {
      world.Tick(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  World world;
  ResManager* res = nullptr;
  std::filesystem::path temp;
};

TEST_F(ResManagerTest, TwoRequestsForOnePathShareOneLoadAndCallBackInOrder) {
  std::vector<std::string> calls;
  std::shared_ptr<CountedAsset> first, second;
  res->LoadAsync<CountedAsset>("Data/a", [&](std::shared_ptr<CountedAsset> a) {
    calls.emplace_back("first");
    first = std::move(a);
  });
  res->LoadAsync<CountedAsset>("Data/a", [&](std::shared_ptr<CountedAsset> a) {
    calls.emplace_back("second");
    second = std::move(a);
  });
  // Requests are counted by path, so the second one joins the first instead of adding to the
  // count.
  EXPECT_EQ(res->PendingCount(), 1u);
  EXPECT_TRUE(calls.empty());
  Settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(first);
  // Both callbacks got the same object, not two equal copies.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->text, "alpha");
  EXPECT_EQ(gDecodes, 1);
  EXPECT_EQ(res->PendingCount(), 0u);
}

TEST_F(ResManagerTest, CachedPathCallsBackInsideTheCall) {
  res->LoadAsync<CountedAsset>("Data/a", {});  // no callback is fine
  Settle();
  ASSERT_EQ(res->assetDict().count("Data/a"), 1u);

  bool called = false;
  res->LoadAsync<CountedAsset>(
      "Data/a", [&](const std::shared_ptr<CountedAsset>& a) { called = a && a->text == "alpha"; });
  // No frame has run since the request, so the callback can only have been called inside
  // LoadAsync.
  EXPECT_TRUE(called);
  EXPECT_EQ(gDecodes, 1);

  // The cache is by path: asking for another kind gets the cached asset, which is not one.
  bool wrongKind = false;
  // A mismatch still calls back at once, with null, so a caller has to check what it gets.
  res->LoadAsync<TextAsset>("Data/a", [&](const std::shared_ptr<TextAsset>& a) { wrongKind = !a; });
  EXPECT_TRUE(wrongKind);
}

TEST_F(ResManagerTest, OneLoadAtATimeInTheOrderAsked) {
  std::vector<std::string> order;
  // Asked for as b, a, b. The third request joins the b already pending, so its callback comes
  // before a's although it was made later.
  res->LoadAsync<CountedAsset>("Data/b", [&](auto) { order.emplace_back("b"); });
  res->LoadAsync<CountedAsset>("Data/a", [&](auto) { order.emplace_back("a"); });
  res->LoadAsync<CountedAsset>("Data/b", [&](auto) { order.emplace_back("b again"); });
  // The second path's load starts only once the first has arrived.
  for (int i = 0; i < 2000 && order.empty(); ++i) {
    world.Tick(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    ASSERT_LE(gDecodes, 1);  // the first may still be on its way; the second not begun
  }
  // The loop above ends once b has arrived; this waits for a.
  Settle();
  EXPECT_EQ(order, (std::vector<std::string>{"b", "b again", "a"}));
}

TEST_F(ResManagerTest, MissingPathLogsAndCallsNothingThenRetries) {
  LogCapture log;
  int calls = 0;
  // A failed load does not call back, not even with null. What shows it is the logged error and
  // the path leaving the pending count.
  res->LoadAsync<CountedAsset>("Data/late", [&](auto) { ++calls; });
  Settle();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log.Contains("REQUEST ERROR!!PATH:Data/late ", LogLevel::Error));
  EXPECT_EQ(res->PendingCount(), 0u);

  // No longer pending, so a later request tries again and finds the file now there.
  std::ofstream(temp / "Data/late.txt") << "late";
  std::string text;
  res->LoadAsync<CountedAsset>("Data/late", [&](const std::shared_ptr<CountedAsset>& a) {
    ++calls;
    // A null asset would leave the text empty and fail the comparison below instead of crashing.
    text = a ? a->text : "";
  });
  Settle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "late");
}

// By the time a's callback runs, a is already cached and the manager accepts new requests. The
// nested request for a is therefore answered on the spot, while b is queued and arrives in a later
// frame.
TEST_F(ResManagerTest, CallbacksMayAskForMore) {
  std::vector<std::string> order;
  res->LoadAsync<CountedAsset>("Data/a", [&](const std::shared_ptr<CountedAsset>&) {
    order.emplace_back("a");
    res->LoadAsync<CountedAsset>("Data/a", [&](auto) { order.emplace_back("a cached"); });
    res->LoadAsync<CountedAsset>("Data/b", [&](auto) { order.emplace_back("b"); });
  });
  Settle();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a cached", "b"}));
}

TEST_F(ResManagerTest, ASecondInstanceDestroysItself) {
  EXPECT_EQ(ResManager::Instance(), res);
  GameObject* copy = GameObject::Create("ResManager copy");
  copy->AddComponent<ResManager>();
  // One frame is enough for the copy to be gone, and the instance remains the one made in SetUp.
  Frames(1);
  EXPECT_EQ(ResManager::Instance(), res);
  EXPECT_EQ(GameObject::Find("ResManager copy"), nullptr);
}

}  // namespace
}  // namespace qv::game
