// The login step: which stored hero and arrow belong to the current user id, and the
// way on to the menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/app/headless_driver.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/config.h"
#include "engine/core/prefs.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "game/data/audio_manager.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/net/login_data.h"
#include "game/net/utility.h"

namespace qv::game {
namespace {

// Boots a headless game and checks what the login step leaves behind in UserData, LoginData and
// Prefs. Stored settings go in through the driver's options, the game is stepped until a scene
// change shows the step has run, and the singletons are then read directly. Those singletons
// outlive a HeadlessDriver, so the fixture resets them around each test, and a test that boots
// several games also resets between boots. Two further tests cover the click sound and the
// configured service address.
std::string Fixtures() { return std::string(QV_SOURCE_DIR) + "/tests/game/net/fixtures"; }

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Fresh(); }
  // A new process as far as the game's singletons go.
  static void Fresh() {
    // Stored prefs are left alone here, which lets the restart test carry data from one boot to
    // the next through its data directory.
    UserData::Instance().Reset();
    LoginData::GetInstance().Reset();
    TableManager::Instance().Reset();
  }
  static HeadlessDriver::Options Small() {
    HeadlessDriver::Options o;
    o.width = 320;
    o.height = 180;
    o.frontRoots = {Fixtures(), std::string(QV_SOURCE_DIR) + "/tests/fixtures/audio"};
    return o;
  }
  // The time is an upper limit: stepping stops as soon as the scene is active, and false means it
  // never was within that time.
  static bool InScene(HeadlessDriver& game, const char* name, float seconds) {
    return game.StepUntil([&] { return SceneManager::GetActiveScene().name == name; }, seconds);
  }
};

TEST_F(LoginTest, StoredChoiceCountsOnlyForTheSameUserId) {
  struct Case {
    const char* what;
    // An empty optional leaves the key unstored, which is a different case from storing a zero.
    std::optional<int> lastUserId;   // stored "userid"
    std::optional<int> hero, arrow;  // stored per-user choice of 123456
    int expectHero, expectArrow;
  };
  const Case cases[] = {
      {"first start", std::nullopt, std::nullopt, std::nullopt, -1, -1},
      {"same user", 123456, 3, 5, 3, 5},
      {"same user, nothing chosen", 123456, std::nullopt, std::nullopt, -1, -1},
      {"same user, hero only", 123456, 4, std::nullopt, 4, -1},
      {"another user's device", 654321, 3, 5, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, not per case, so the loop has to clear the previous case's state
    // itself.
    Fresh();
    auto o = Small();
    if (c.lastUserId) o.setInts.emplace_back("userid", *c.lastUserId);
    if (c.hero) o.setInts.emplace_back("123456HeroId", *c.hero);
    if (c.arrow) o.setInts.emplace_back("123456ArrowId", *c.arrow);
    HeadlessDriver game(o);
    ASSERT_TRUE(game.ok());
    auto& login = LoginData::GetInstance();
    // Set before the scene loads, because the step compares this id with the stored "userid": with
    // 654321 stored, hero 3 and arrow 5 are ignored and both end as -1.
    login.userID = 123456;
    login.token = "stale";
    login.timeStampGeted = "stale";
    // No case expects 1, so a step that left the fields untouched would fail.
    UserData::Instance().heroId = 1;  // the profile's default before the step
    UserData::Instance().arrowId = 1;

    ASSERT_TRUE(game.LoadScene("Login"));
    // Together with the 0.3 s limit below, this pins the move to "Start" between 0.9 and 1.2
    // seconds.
    game.StepSeconds(0.9f);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Login");
    EXPECT_EQ(UserData::Instance().heroId, 1);  // nothing happens before the second is up
    ASSERT_TRUE(InScene(game, "Start", 0.3f));

    EXPECT_EQ(UserData::Instance().heroId, c.expectHero);
    EXPECT_EQ(UserData::Instance().arrowId, c.expectArrow);
    EXPECT_EQ(login.token, "");
    EXPECT_EQ(login.timeStampGeted, "");
    // The current id replaces the stored one even when another user's was there.
    EXPECT_EQ(Prefs::GetInt("userid", 0), 123456);
  }
}

TEST_F(LoginTest, ARestartBeforeAnySaveIsANewPlayerAndASavedOneKeepsTheChoice) {
  auto o = Small();
  o.bootScene = "Splash";
  // The process id keeps test runs going on at the same time out of each other's directory.
  o.dataDir = std::filesystem::temp_directory_path() / ("quivra-login-" + std::to_string(getpid()));
  std::filesystem::remove_all(*o.dataDir);
  int firstId = 0;
  {
    o.seed = 1;
    HeadlessDriver game(o);
    ASSERT_TRUE(game.ok());
    ASSERT_TRUE(InScene(game, "Start", 4.5f));
    firstId = LoginData::GetInstance().userID;
    // The menu would store a choice now, but the player quits before any SaveData.
    Prefs::SetInt(UserData::UserKey("HeroId"), 2);
  }
  Fresh();
  {
    // Each boot gets its own seed, so an id that matches an earlier one comes from storage and not
    // from a repeated random sequence.
    o.seed = 2;
    HeadlessDriver game(o);
    ASSERT_TRUE(game.ok());
    ASSERT_TRUE(InScene(game, "Start", 4.5f));
    EXPECT_NE(LoginData::GetInstance().userID, firstId);
    EXPECT_EQ(UserData::Instance().heroId, -1);
    // This time the menu saves the choice.
    UserData::Instance().heroId = 3;
    UserData::Instance().arrowId = 8;
    UserData::Instance().SaveData();
    // From here on this holds the second boot's id, the one that was saved and that the third boot
    // must find again.
    firstId = LoginData::GetInstance().userID;
  }
  Fresh();
  {
    o.seed = 3;
    HeadlessDriver game(o);
    ASSERT_TRUE(game.ok());
    ASSERT_TRUE(InScene(game, "Start", 4.5f));
    EXPECT_EQ(LoginData::GetInstance().userID, firstId);
    EXPECT_EQ(UserData::Instance().heroId, 3);
    EXPECT_EQ(UserData::Instance().arrowId, 8);
  }
  std::filesystem::remove_all(*o.dataDir);
}

TEST_F(LoginTest, TheStepPlaysTheClickThroughTheAudioManager) {
  auto o = Small();
  o.bootScene = "Splash";
  HeadlessDriver game(o);
  ASSERT_TRUE(game.ok());
  AudioManager* audio = AudioManager::Instance();
  ASSERT_NE(audio, nullptr);
  audio->click = Resources::Load<AudioClip>("AudioClip/tone");
  ASSERT_TRUE(audio->click);
  // Drops whatever was recorded during boot, so only sounds from here on are counted.
  AudioDevice::Recorder()->Clear();
  ASSERT_TRUE(InScene(game, "Login", 3.5f));
  game.Step();
  int clicks = 0;
  for (const auto& e : AudioDevice::Recorder()->Events())
    if (e.kind == AudioEvent::Kind::Start && e.clip == "tone" && e.oneShot) ++clicks;
  EXPECT_EQ(clicks, 1);
}

TEST_F(LoginTest, ServiceAddressComesFromTheConfiguration) {
  HeadlessDriver game(Small());
  ASSERT_TRUE(game.ok());
  // The shipped configuration's value, read from the file itself rather than through
  // the Config lookup LoadSettings makes.
  std::ifstream file(std::filesystem::path(QV_SOURCE_DIR) / "content/config.json");
  // With exceptions off, a missing or malformed file yields a value that is not an object, which
  // the next check reports.
  auto shipped = nlohmann::json::parse(file, nullptr, false);
  ASSERT_TRUE(shipped.is_object());
  const std::string base = shipped["net"]["shareServiceBase"].get<std::string>();
  ASSERT_FALSE(base.empty());
  // Emptied so that an address left from boot cannot satisfy the comparison.
  Utility::postURL.clear();
  Utility::LoadSettings();
  EXPECT_EQ(Utility::postURL, base);
  // A second, different value shows that LoadSettings reads the configuration again on each call.
  Config::Set("net.shareServiceBase", "http://share.example/api/");
  Utility::LoadSettings();
  EXPECT_EQ(Utility::postURL, "http://share.example/api/");
}

}  // namespace
}  // namespace qv::game
