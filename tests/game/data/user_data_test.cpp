// The profile: stored keys with their kinds and defaults, the per-user prefix, the
// owned-items list and the rank texts.
#include "game/data/user_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "game/data/table_manager.h"
#include "game/net/login_data.h"

namespace qv::game {
namespace {

// Checks how the profile in UserData and the user id in LoginData move to and from the Prefs
// store. Each test starts with an empty store in its own file, a fixed random seed and both
// singletons reset. A test sets stored keys or profile fields, calls SaveData where it needs to,
// and then uses Restart to load the profile as a new start would. The user id has to be in place
// before the load, because it forms the prefix of some of the keys.
class UserDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per test and process: ctest may run tests side by side.
    file = std::filesystem::temp_directory_path() /
           ("quivra-user-data-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    std::filesystem::remove(file);
    Prefs::Open(file);
    Prefs::DeleteAll();
    UserData::Instance().Reset();
    LoginData::GetInstance().Reset();
    Random::Seed(7);
  }
  void TearDown() override {
    Prefs::Close();
    Prefs::DeleteAll();
    // Comes after Close, which saves the store and would write the file again.
    std::filesystem::remove(file);
    UserData::Instance().Reset();
    LoginData::GetInstance().Reset();
  }
  // A new process: the singletons are fresh, the store keeps what was committed.
  UserData& Restart() {
    // LoadData does its work once, so without the reset it would change nothing. Prefs is not
    // reopened, which means values a test has just set there are seen as well.
    UserData::Instance().Reset();
    LoginData::GetInstance().Reset();
    UserData::Instance().LoadData();
    return UserData::Instance();
  }
  std::filesystem::path file;
};

TEST_F(UserDataTest, FirstStartDefaults) {
  UserData& u = Restart();
  EXPECT_TRUE(u.bLoaded);
  EXPECT_EQ(u.mode, BattleMode::LEVEL);
  EXPECT_EQ(u.levelId, 1);
  EXPECT_EQ(u.maxLevel, 1);
  EXPECT_EQ(u.coins, 60);
  EXPECT_EQ(u.heroId, 1);
  EXPECT_EQ(u.arrowId, 1);
  EXPECT_EQ(u.bestScore, 0);
  EXPECT_EQ(u.pvpCount, 0);
  EXPECT_EQ(u.pvpVictory, 0);
  EXPECT_EQ(u.pvpWin, "0");
  EXPECT_EQ(u.adtf, 0);
  EXPECT_EQ(u.nicknameChange, 0);
  EXPECT_EQ(u.oneBuyTF, 0);
  EXPECT_TRUE(u.items.empty());
  int id = LoginData::GetInstance().userID;
  // The lower bound can occur and the upper one cannot, so the id has six digits.
  EXPECT_GE(id, 100000);
  EXPECT_LT(id, 999999);
  EXPECT_FALSE(Prefs::HasKey("userID"));  // not until the first SaveData
}

TEST_F(UserDataTest, ANewUserIdEveryStartUntilTheFirstSave) {
  // Different seeds stand in for different starts. With one seed both starts would draw the same
  // id and prove nothing.
  Random::Seed(1);
  Restart();
  int first = LoginData::GetInstance().userID;
  Random::Seed(2);
  Restart();
  int second = LoginData::GetInstance().userID;
  EXPECT_NE(first, second);

  // Saving stores the id, so the next start keeps it although its seed differs again.
  UserData::Instance().SaveData();
  Random::Seed(3);
  Restart();
  EXPECT_EQ(LoginData::GetInstance().userID, second);
}

TEST_F(UserDataTest, LoadDataRunsOncePerProcess) {
  UserData& u = Restart();
  u.coins = 5;
  // The field and the store now disagree. A second load that really read the store would turn 5
  // into 900.
  Prefs::SetInt("Coins", 900);
  u.LoadData();
  EXPECT_EQ(u.coins, 5);
}

TEST_F(UserDataTest, SaveDataWritesEveryKeyWithItsKindAndPrefix) {
  // Fixing the id beforehand makes the prefix of the per-user keys known.
  Prefs::SetInt("userID", 123456);
  UserData& u = Restart();
  u.mode = BattleMode::HUNTER;
  u.levelId = 4;
  u.maxLevel = 7;
  u.coins = 321;
  u.heroId = 3;
  u.arrowId = 5;
  u.bestScore = 44;
  u.pvpCount = 9;
  u.pvpVictory = 6;
  u.pvpWin = "66.67%";
  u.items = {-1, 2, 8};
  u.adtf = 1;
  u.nicknameChange = 1;
  u.oneBuyTF = 1;
  u.bestApple = 12;  // this run only
  u.SaveData();

  struct Key {
    const char* key;
    int value;
  };
  // Mode, level, highest level, hero and arrow carry the user id in front. Coins, scores, items
  // and the one-time flags do not, so all users of the device share them.
  for (Key k : {Key{"userID", 123456},
                {"123456Mode", 3},
                {"123456LevelId", 4},
                {"123456MaxLevel", 7},
                {"Coins", 321},
                {"123456HeroId", 3},
                {"123456ArrowId", 5},
                {"BestScore", 44},
                {"PvpCount", 9},
                {"PvpVictory", 6},
                {"itemsCount", 3},
                {"items0", -1},
                {"items1", 2},
                {"items2", 8},
                {"Adtf", 1},
                {"NicknameChangeOne", 1},
                {"OneBuyTF", 1}}) {
    SCOPED_TRACE(k.key);
    ASSERT_TRUE(Prefs::HasKey(k.key));
    // No expected value is -999, so a key stored as another kind cannot pass by way of the
    // default.
    EXPECT_EQ(Prefs::GetInt(k.key, -999), k.value);
  }
  EXPECT_EQ(Prefs::GetString("PvpWin"), "66.67%");
  EXPECT_EQ(Prefs::GetInt("PvpWin", -999), -999);  // stored as text, not as a number
  for (const char* unprefixed : {"Mode", "LevelId", "MaxLevel", "HeroId", "ArrowId"})
    EXPECT_FALSE(Prefs::HasKey(unprefixed)) << unprefixed;

  UserData& again = Restart();
  EXPECT_EQ(again.mode, BattleMode::HUNTER);
  EXPECT_EQ(again.maxLevel, 7);
  EXPECT_EQ(again.items, (std::vector<int>{-1, 2, 8}));
  EXPECT_EQ(again.pvpWin, "66.67%");
  EXPECT_EQ(again.bestApple, 0);
}

TEST_F(UserDataTest, PerUserKeysBelongToTheirId) {
  Prefs::SetInt("userID", 111111);
  UserData& u = Restart();
  u.levelId = 9;
  u.maxLevel = 9;
  u.heroId = 4;
  u.coins = 500;
  u.SaveData();

  // Changing the stored id and restarting is how the user changes. No prefixed keys exist for
  // 222222, so the level and hero fall back to their defaults.
  Prefs::SetInt("userID", 222222);
  UserData& other = Restart();
  EXPECT_EQ(other.levelId, 1);
  EXPECT_EQ(other.maxLevel, 1);
  EXPECT_EQ(other.heroId, 1);
  EXPECT_EQ(other.coins, 500);  // coins are not per user
}

TEST_F(UserDataTest, ItemsLoadWithoutDuplicatesAndOnlyUpToTheCount) {
  // The count covers 2, 2 and 5. The second 2 is dropped, and the 7 beyond the count is not read.
  Prefs::SetInt("itemsCount", 3);
  Prefs::SetInt("items0", 2);
  Prefs::SetInt("items1", 2);
  Prefs::SetInt("items2", 5);
  Prefs::SetInt("items3", 7);  // left over from a longer list
  EXPECT_EQ(Restart().items, (std::vector<int>{2, 5}));

  Prefs::SetInt("itemsCount", 2);
  Prefs::DeleteKey("items1");  // a missing entry reads as 0
  EXPECT_EQ(Restart().items, (std::vector<int>{2, 0}));
}

// A corrupt count (two billion stalled the start for minutes) is clamped and logged.
TEST_F(UserDataTest, AStoredItemsCountIsCappedAndTheClampLogged) {
  // Holds the test to the state of a real start, in which the limit is the constant checked at the
  // end.
  ASSERT_FALSE(TableManager::Instance().IsLoaded()) << "the profile loads before the tables";
  Prefs::SetInt("itemsCount", 1000);
  Prefs::SetInt("items0", 2);
  Prefs::SetInt("items1", 5);
  Prefs::SetInt("items300", 9);  // beyond any real list
  LogCapture log;
  // Entries without a key read as 0, and dropping duplicates leaves a single 0 however many there
  // were. The 9 at items300 does not appear, so reading stopped before it.
  EXPECT_EQ(Restart().items, (std::vector<int>{2, 5, 0}));
  EXPECT_TRUE(log.Contains("itemsCount 1000", LogLevel::Warning));
  EXPECT_EQ(UserData::MostItems(), UserData::kMostStoredItems);
}

TEST_F(UserDataTest, SaveDataCommitsTheStore) {
  Restart().coins = 77;
  UserData::Instance().SaveData();
  Prefs::SetInt("Coins", 1);  // not committed
  // Close would normally save the 1 as well. Making its save fail leaves the file as SaveData
  // committed it, so reading 77 back proves the commit.
  Prefs::SetSaveFaultForTesting(Prefs::SaveFault::AfterTempWrite);
  Prefs::Close();  // its save fails as in a crash; memory is forgotten
  // Cleared before the store is opened again, so that later saves work.
  Prefs::SetSaveFaultForTesting(Prefs::SaveFault::None);
  Prefs::Open(file);
  EXPECT_EQ(Prefs::GetInt("Coins"), 77);
}

TEST_F(UserDataTest, SaveRankWritesCommaTerminatedTexts) {
  UserData& u = Restart();
  u.rankList.resize(2);
  u.rankList[0].SetValue(7, 1, 900, "风");
  u.rankList[1].SetValue(3, 2, 850, "雨");
  // An old mark is put there to show that SaveRank overwrites it with an empty text.
  Prefs::SetString("rankMark", "old");
  u.SaveRank();
  EXPECT_EQ(Prefs::GetString("id"), "7,3,");
  EXPECT_EQ(Prefs::GetString("rank"), "1,2,");
  EXPECT_EQ(Prefs::GetString("score"), "900,850,");
  EXPECT_TRUE(Prefs::HasKey("rankMark"));
  // The default "x" tells a stored empty text from an absent key.
  EXPECT_EQ(Prefs::GetString("rankMark", "x"), "");

  u.rankList.clear();
  // An empty list still writes its three texts. Otherwise the ranks saved before would remain.
  u.SaveRank();
  for (const char* k : {"id", "rank", "score"}) {
    EXPECT_TRUE(Prefs::HasKey(k));
    EXPECT_EQ(Prefs::GetString(k, "x"), "") << k;
  }
}

TEST(RankRecords, SetValueFillsEveryField) {
  PVPRankData p;
  // The four numbers differ, so two of them swapped inside SetValue would show up below.
  p.SetValue(5, 2, 10, 7, "70%", "弓");
  EXPECT_EQ(p.userPVPID, 5);
  EXPECT_EQ(p.PVPrank, 2);
  EXPECT_EQ(p.fightNum, 10);
  EXPECT_EQ(p.victoryNum, 7);
  EXPECT_EQ(p.winRate, "70%");
  EXPECT_EQ(p.PVPnickname, "弓");
}

}  // namespace
}  // namespace qv::game
