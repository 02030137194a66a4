#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/asset.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures";

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { Resources::SetRoots({kFixtures / "core"}); }
  void TearDown() override { Resources::SetRoots({}); }
  World world;
};

TEST_F(ResourcesTest, LoadsByPathFromTheFirstRootThatHasIt) {
  auto a = Resources::Load<TextAsset>("Data/a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text(), "first");
  EXPECT_EQ(a->path, "Data/a");
  EXPECT_EQ(Resources::Load<TextAsset>("Data/a"), a);  // cached
  Resources::PushFrontRoot(kFixtures / "core-override");
  EXPECT_EQ(Resources::Load<TextAsset>("Data/a")->text(), "override");
  EXPECT_EQ(Resources::Load<TextAsset>("Data/b")->text(), "second");  // falls through
}

TEST_F(ResourcesTest, UnloadUnusedAssetsKeepsWhatIsStillHeld) {
  auto held = Resources::Load<TextAsset>("Data/a");
  std::weak_ptr<TextAsset> dropped = Resources::Load<TextAsset>("Data/b");
  ASSERT_TRUE(held);
  ASSERT_FALSE(dropped.expired());  // the cache alone keeps it
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 1u);
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(Resources::Load<TextAsset>("Data/a"), held);  // not loaded a second time
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 0u);
}

TEST_F(ResourcesTest, MissingOrEscapingPathIsEmptyWithADebugLine) {
  LogCapture capture;
  EXPECT_FALSE(Resources::Load<TextAsset>("Data/none"));
  EXPECT_TRUE(capture.Contains("Data/none", LogLevel::Debug));
  EXPECT_FALSE(capture.Contains("Data/none", LogLevel::Warning));
  EXPECT_FALSE(Resources::Load<TextAsset>("../core/Data/a"));
  EXPECT_FALSE(Resources::Load<TextAsset>("/etc/passwd"));
}

TEST_F(ResourcesTest, AsyncCompletesOnALaterFrameInRequestOrder) {
  auto cached = Resources::Load<TextAsset>("Data/b");
  auto first = Resources::LoadAsync<TextAsset>("Data/a");
  auto missing = Resources::LoadAsync<TextAsset>("Data/none");
  auto second = Resources::LoadAsync<TextAsset>("Data/b");  // already cached
  EXPECT_FALSE(first->IsDone());
  EXPECT_FALSE(second->IsDone());  // even a cached one waits for the next frame
  std::vector<std::string> order;
  for (int i = 0; i < 200 && !(first->IsDone() && second->IsDone() && missing->IsDone()); ++i) {
    world.Tick(0.016f);
    if (first->IsDone() && order.empty()) order.push_back("a");
    // The cached request never overtakes the earlier ones.
    if (second->IsDone()) {
      EXPECT_TRUE(first->IsDone() && missing->IsDone());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(first->IsDone() && second->IsDone() && missing->IsDone());
  EXPECT_EQ(first->asset()->text(), "first");
  EXPECT_EQ(second->asset(), cached);
  EXPECT_FALSE(missing->asset());
}

TEST_F(ResourcesTest, DeterministicLoadsCompleteOnTheNextFrame) {
  Resources::SetDeterministic(true);
  auto a = Resources::LoadAsync<TextAsset>("Data/a");
  auto missing = Resources::LoadAsync<TextAsset>("Data/none");
  EXPECT_FALSE(a->IsDone());
  world.Tick(0.016f);  // however slow the loader thread, this frame waits for it
  EXPECT_TRUE(a->IsDone() && missing->IsDone());
  EXPECT_EQ(a->asset()->text(), "first");
  Resources::SetDeterministic(false);
}

// Tools and test programs often end without Resources::Shutdown: the cached prefab's
// objects are then destroyed among the statics, and must find their slot table alive.
// (A freed table shows under the sanitizer build as a use after free at exit.)
TEST(ResourcesExitTest, CachedPrefabsOutliveNothingTheyNeedAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Resources::SetRoots({kFixtures / "scenes"});
        auto prefab = Resources::Load<Prefab>("Prefab/Rig");
        if (!prefab || !prefab->root()) std::_Exit(3);
        prefab.reset();  // only the cache holds it now
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv
