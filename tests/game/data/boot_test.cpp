// The splash scene as the game boots it: the boot objects, the profile and the
// tables loading one after another behind it, and the way on to "Login".
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/app/headless_driver.h"
#include "engine/core/asset.h"
#include "engine/core/game_object.h"
#include "engine/core/prefs.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "game/data/audio_manager.h"
#include "game/data/jump_to_start.h"
#include "game/data/main.h"
#include "game/data/res_manager.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/net/login_data.h"

namespace qv::game {
namespace {

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Fresh(); }
  static void Fresh() {
    UserData::Instance().Reset();
    LoginData::GetInstance().Reset();
    TableManager::Instance().Reset();
  }
  static HeadlessDriver::Options Boot() {
    HeadlessDriver::Options o;
    o.bootScene = "Splash";
    o.width = 480;  // small frames: these tests run seconds of them
    o.height = 270;
    // A stand-in menu: the login step opens "Start".
    o.frontRoots = {std::string(QV_SOURCE_DIR) + "/tests/game/net/fixtures"};
    return o;
  }
};

TEST_F(BootTest, SplashHoldsThePersistentBootObjects) {
  HeadlessDriver game(Boot());
  ASSERT_TRUE(game.ok());
  ASSERT_NE(Main::Instance(), nullptr);
  ASSERT_NE(ResManager::Instance(), nullptr);
  AudioManager* audio = AudioManager::Instance();
  ASSERT_NE(audio, nullptr);
  for (const char* name : {"Main", "ResManager", "AudioManager"}) {
    GameObject* go = game.Find(name);
    ASSERT_NE(go, nullptr) << name;
    EXPECT_TRUE(go->IsPersistent()) << name;
  }
  EXPECT_EQ(audio->SoundSourceList.size(), 4u);
  for (const auto& s : audio->SoundSourceList) EXPECT_TRUE(s) << "pool source";
  EXPECT_TRUE(audio->DefaultMusicSource);
  auto* jump = game.Find("JumpToStart")->GetComponent<JumpToStart>();
  ASSERT_NE(jump, nullptr);
  ASSERT_TRUE(jump->tips);
  EXPECT_FALSE(jump->tips->text.empty());
  // Main loaded the profile as it woke.
  EXPECT_TRUE(UserData::Instance().bLoaded);
  EXPECT_EQ(UserData::Instance().coins, 60);
}

TEST_F(BootTest, TablesLoadOneAfterAnotherInTheBackground) {
  HeadlessDriver game(Boot());
  ASSERT_TRUE(game.ok());
  auto& tm = TableManager::Instance();
  std::vector<const TableBase*> seen;
  auto tables = [&] {
    return std::vector<const TableBase*>{tm.AppleTable(), tm.ArrowTable(), tm.EndlessTable(),
                                         tm.EnemyTable(), tm.HeroTable(),  tm.HunterTable(),
                                         tm.LevelTable(), tm.RankTable(),  tm.StoreTable()};
  };
  // Loading runs on the loader thread, so it is bounded by wall time, not by
  // frames: headless frames take next to no time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!tm.IsLoaded() && std::chrono::steady_clock::now() < deadline) {
    // At every frame the tables exist in load order, and only the newest may still load.
    auto t = tables();
    size_t created = 0;
    while (created < t.size() && t[created]) ++created;
    for (size_t i = created; i < t.size(); ++i) ASSERT_EQ(t[i], nullptr) << "table " << i;
    for (size_t i = 0; i + 1 < created; ++i) ASSERT_TRUE(t[i]->IsLoaded()) << "table " << i;
    game.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(tm.IsLoaded());
  for (const TableBase* t : tables()) {
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsLoaded());
  }
  EXPECT_GE(tm.LevelTable()->RowCount(), 30);
  EXPECT_EQ(tm.HeroTable()->FirstRow()->Id, -1);
  EXPECT_EQ(tm.StoreTable()->RowCount(), 6);
}

TEST_F(BootTest, TablesReleaseOnlyTheAssetsNothingHolds) {
  HeadlessDriver game(Boot());
  ASSERT_TRUE(game.ok());
  // Something the game still uses when the tables finish, and a text only the cache has.
  auto held = Resources::Load<TextAsset>("DataTable/HeroTable");
  ASSERT_TRUE(held);
  auto& tm = TableManager::Instance();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!tm.IsLoaded() && std::chrono::steady_clock::now() < deadline) {
    game.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(tm.IsLoaded());
  EXPECT_EQ(Resources::Load<TextAsset>("DataTable/HeroTable"), held);  // not loaded again
}

TEST_F(BootTest, SplashOpensLoginAfterThreeSecondsAndLoginOpensStart) {
  HeadlessDriver game(Boot());
  ASSERT_TRUE(game.ok());
  game.StepSeconds(2.9f);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Splash");
  // Two seconds counting, then one more before the jump.
  ASSERT_TRUE(game.StepUntil([] { return SceneManager::GetActiveScene().name == "Login"; }, 0.3f));
  EXPECT_NEAR(Time::time(), 3.0, 0.1);
  EXPECT_EQ(game.Find("JumpToStart"), nullptr);
  EXPECT_NE(game.Find("UILogin"), nullptr);
  // The boot objects came along.
  EXPECT_NE(Main::Instance(), nullptr);
  EXPECT_NE(AudioManager::Instance(), nullptr);

  game.StepSeconds(0.9f);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Login");
  game.StepSeconds(0.2f);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
  EXPECT_NE(game.Find("StartMarker"), nullptr);
  EXPECT_NE(game.Find("ResManager"), nullptr);
  // A first start: nothing chosen yet for this new user id.
  EXPECT_EQ(UserData::Instance().heroId, -1);
  EXPECT_EQ(UserData::Instance().arrowId, -1);
  EXPECT_EQ(Prefs::GetInt("userid", 0), LoginData::GetInstance().userID);
}

TEST_F(BootTest, EnteringTheSplashAgainKeepsTheFirstBootObjects) {
  HeadlessDriver game(Boot());
  ASSERT_TRUE(game.ok());
  Main* main = Main::Instance();
  ResManager* res = ResManager::Instance();
  AudioManager* audio = AudioManager::Instance();
  game.Step();
  ASSERT_TRUE(game.LoadScene("Splash"));
  game.Step(2);
  EXPECT_EQ(Main::Instance(), main);
  EXPECT_EQ(ResManager::Instance(), res);
  EXPECT_EQ(AudioManager::Instance(), audio);
  int mains = 0;
  for (GameObject* go : game.world().objects())
    if (go->name == "Main") ++mains;
  EXPECT_EQ(mains, 1);
}

}  // namespace
}  // namespace qv::game
