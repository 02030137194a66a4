// The level result screen in the real "Battle" scene: its three faces, the coin rules of
// relive and supply, the advertisement relive once per menu visit, the rewards that
// come back through the bridge off Android, coin doubling, and leaving the battle.
#include "game/screens/level_end_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/prefs.h"
#include "engine/core/scene_manager.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;
using testing::FixtureTables;
using testing::LevelRowText;
using testing::RecordingHost;

// Both the win and the failure show this one object, so waiting for it says only that the battle
// ended; the tests tell the faces apart by the banner and the children shown.
constexpr const char* kPanel = "UIBattle/LevelEndPanel";

std::string At(const char* child) { return std::string(kPanel) + "/" + child; }

FixtureTables ThreeLevels() {
  return FixtureTables()
      .Add("LevelTable",
           {LevelRowText(1, "1", 1, 10, 30, 10), LevelRowText(2, "1;1", 1, 10, 40, 10),
            LevelRowText(3, "1", 1, 10, 50, 15)})
      .WithMenu();
}

class LevelEnd : public ::testing::Test {
 protected:
  LevelEnd() : s(ThreeLevels()) {}

  // The host goes in before the boot, so whatever is requested while the battle opens is recorded
  // too. Tests that compare the whole list clear it just before the step they examine.
  bool Enter(int level, int coins) {
    SDK::SetHost(std::make_unique<RecordingHost>(hostCalls, false));
    return s.Enter([=](UserData& u) {
      u.levelId = level;
      u.maxLevel = level;
      u.coins = coins;
    });
  }
  /// Kills the hero and waits for the failure face.
  void HeroFalls() {
    // The hero is loaded asynchronously and Hero() is null until it arrives, so it must be awaited
    // before the kill. The same wait serves a hero that has just been relived.
    ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
    BattleScene::Kill(s.Hero());
    ASSERT_TRUE(s.StepUntil([&] { return s.Shown(kPanel); }, 2.1f));
  }
  /// Wins the level and waits for the success face.
  void Win() {
    // One kill wins only where the row lists a single enemy, as levels 1 and 3 do; level 2 lists
    // "1;1".
    ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 1; }, 2.3f));
    BattleScene::Kill(s.Enemies().front());
    ASSERT_TRUE(s.StepUntil([&] { return s.Shown(kPanel); }, 2.1f));
  }
  glm::vec2 MenuButtonAt() {
    // Compared with btnMenuPos for the usual place, or with x = 0 at the same height when the
    // button beside it is missing.
    return s.Find(At("BtnMenu"))->GetComponent<ui::RectTransform>()->anchoredPosition();
  }
  // TextAt reads the text without checking visibility, so a test that needs the notice on screen
  // also checks one of its parts with Shown.
  std::string Notice() { return s.TextAt("UIBattle/MessagePanel/Title"); }

  BattleScene s;
  std::vector<std::string> hostCalls;
};

TEST_F(LevelEnd, WinFaceOffersTheNextLevelAndTheDoubling) {
  ASSERT_TRUE(Enter(1, 0));
  hostCalls.clear();
  Win();
  EXPECT_TRUE(s.Shown(At("BtnNext")));
  EXPECT_TRUE(s.Shown(At("BtnMenu")));
  EXPECT_TRUE(s.Shown(At("BtnAddGold")));
  EXPECT_FALSE(s.Shown(At("BtnRelive")));
  EXPECT_FALSE(s.Shown(At("BtnSupply")));
  EXPECT_FALSE(s.Shown(At("BtnRetry"))) << "a won level has nothing to retry";
  EXPECT_FALSE(s.Shown(At("TitleText")));
  EXPECT_EQ(s.EndPanel()->bg->sprite->path, LevelEndPanel::kWinBanner);
  EXPECT_EQ(MenuButtonAt(), s.EndPanel()->btnMenuPos);
  EXPECT_LT(s.EndPanel()->btnMenuPos.x, 0.0f);
  // Its panel trigger: the interstitial, and the two rewarded placements it may need.
  EXPECT_EQ(hostCalls,
            (std::vector<std::string>{"GameAD(3)", "GameADprestrain(11)", "GameADprestrain(12)"}));
}

TEST_F(LevelEnd, WinningTheLastLevelCentresTheMenuButton) {
  ASSERT_TRUE(Enter(3, 0));
  Win();
  EXPECT_FALSE(s.Shown(At("BtnNext")));
  EXPECT_EQ(MenuButtonAt(), glm::vec2(0.0f, s.EndPanel()->btnMenuPos.y));
}

TEST_F(LevelEnd, DoublingAThirtyCoinWinAddsThirtyOnceMore) {
  ASSERT_TRUE(Enter(1, 5));
  Win();
  // 5 coins at the start plus the 30 of level 1's row: the win itself is already paid before the
  // doubling is asked for.
  ASSERT_EQ(UserData::Instance().coins, 35);
  hostCalls.clear();
  s.Click(At("BtnAddGold"));
  // Off Android the advertisement's reward comes at once.
  EXPECT_EQ(hostCalls, (std::vector<std::string>{"GameAD(7)"}));
  EXPECT_EQ(s.TextAt(At("CoinsText")),
            "获得金币: <color=#FF8E00>30</color> + <color=#FF8E00>30</color>");
  EXPECT_EQ(UserData::Instance().coins, 65);
  // The doubled total is stored within the click, with no frame stepped and no scene left.
  EXPECT_EQ(Prefs::GetInt("Coins"), 65);
  EXPECT_FALSE(s.Shown(At("BtnAddGold")));
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/CoinsPlate/ScoreText"), "65");
  // The next reward keeps the doubled coins.
  SDK::Pay(6, nullptr);
  // 65 + 10 = 75. Had the doubling changed only the label or the stored value, the sum would start
  // from 35 and give 45.
  EXPECT_EQ(UserData::Instance().coins, 75);
}

TEST_F(LevelEnd, OutOfArrowsOffersSupplyAndADeadHeroARelive) {
  ASSERT_TRUE(Enter(1, 0));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  s.Level()->OnHeroNoArrow();
  ASSERT_TRUE(s.Shown(kPanel));
  EXPECT_EQ(s.EndPanel()->bg->sprite->path, LevelEndPanel::kFailBanner);
  EXPECT_TRUE(s.Shown(At("BtnSupply")));
  EXPECT_FALSE(s.Shown(At("BtnRelive")));
  EXPECT_FALSE(s.Shown(At("BtnNext")));
  EXPECT_TRUE(s.Shown(At("BtnRetry")));
  // Menu, retry and supply side by side on the board, none over another.
  float right = -1e9f;
  for (const char* b : {"BtnMenu", "BtnRetry", "BtnSupply"}) {
    auto* rt = s.Find(At(b))->GetComponent<ui::RectTransform>();
    EXPECT_GT(rt->anchoredPosition().x - rt->sizeDelta().x / 2, right) << b;
    right = rt->anchoredPosition().x + rt->sizeDelta().x / 2;
    EXPECT_EQ(rt->anchoredPosition().y, s.EndPanel()->btnMenuPos.y) << b;
  }
  EXPECT_LE(right, 530.0f) << "within the board";

  s.EndPanel()->ShowFail(true);
  EXPECT_EQ(s.TextAt(At("CoinsText")), "<color=red>英 雄 战 死</color>");
  EXPECT_TRUE(s.Shown(At("BtnRelive")));
  EXPECT_FALSE(s.Shown(At("BtnSupply")));
  EXPECT_FALSE(s.Shown(At("TitleText")));
}

// Exactly the price buys it and leaves nothing; a coin short shows the notice and
// hands the screen back with its buttons.
TEST(LevelEndCoins, ReliveCostsFortyCoins) {
  for (int coins : {40, 39}) {
    SCOPED_TRACE(coins);
    // Each amount needs its own boot and profile, so the scene lives inside the loop and is torn
    // down before the next one, which the shared fixture could not do.
    BattleScene run(ThreeLevels());
    ASSERT_TRUE(run.Enter([=](UserData& u) {
      u.levelId = 1;
      u.coins = coins;
    }));
    ASSERT_TRUE(run.StepUntil([&] { return run.Hero() != nullptr; }, 1.0f));
    // Kept to tell the relived hero from the fallen one: relive creates a new object, and the
    // pointer is only compared afterwards.
    game::HeroRagdoll* old = run.Hero();
    BattleScene::Kill(old);
    ASSERT_TRUE(run.StepUntil([&] { return run.Shown(kPanel); }, 2.1f));
    run.Click(At("BtnRelive"));
    EXPECT_FALSE(run.Shown(At("BtnRelive")));
    EXPECT_FALSE(run.Shown(At("BtnMenu")));
    run.Click(At("ReliveAdGoldPanel/BtnGold"));
    EXPECT_FALSE(run.Shown(At("ReliveAdGoldPanel")));
    if (coins == 40) {
      EXPECT_EQ(UserData::Instance().coins, 0);
      EXPECT_EQ(Prefs::GetInt("Coins"), 0);
      EXPECT_FALSE(run.Shown(kPanel));
      EXPECT_TRUE(run.Shown("UIBattle/GamePanel"));
      EXPECT_EQ(run.TextAt("UIBattle/GamePanel/CoinsPlate/ScoreText"), "0");
      ASSERT_TRUE(run.StepUntil([&] { return run.Hero() && run.Hero() != old; }, 1.0f));
      // A coin relive can be bought again at the next death.
      EXPECT_TRUE(UserData::Instance().isOpenReliveBtn);
    } else {
      EXPECT_EQ(UserData::Instance().coins, 39);
      EXPECT_TRUE(run.Shown("UIBattle/MessagePanel/Bg"));
      EXPECT_EQ(run.TextAt("UIBattle/MessagePanel/Title"),
                "金币不足，无法复活，再次尝试免费复活噢");
      EXPECT_TRUE(run.Shown(At("BtnRelive")));
      EXPECT_TRUE(run.Shown(At("BtnMenu")));
      run.Click("UIBattle/MessagePanel/CloseBtn");
      EXPECT_FALSE(run.Shown("UIBattle/MessagePanel"));
      EXPECT_TRUE(run.Shown(kPanel));
    }
  }
}

TEST(LevelEndCoins, SupplyCostsTwentyCoins) {
  for (int coins : {20, 19}) {
    SCOPED_TRACE(coins);
    BattleScene run(ThreeLevels());
    ASSERT_TRUE(run.Enter([=](UserData& u) {
      u.levelId = 1;
      u.coins = coins;
    }));
    ASSERT_TRUE(run.StepUntil([&] { return run.Hero() != nullptr; }, 1.0f));
    // OnHeroNoArrow is called by hand, so the quiver is emptied by hand too; otherwise a refill to
    // 10 could not be seen.
    run.Hero()->arrowNum = 0;
    run.Level()->OnHeroNoArrow();
    run.Click(At("BtnSupply"));
    EXPECT_FALSE(run.Shown(At("BtnMenu")));
    run.Click(At("SupplyArrowPanel/BtnGold"));
    if (coins == 20) {
      EXPECT_EQ(UserData::Instance().coins, 0);
      // The supply refills the hero already standing, within the click; there is no new fighter to
      // wait for as after a relive.
      EXPECT_EQ(run.Hero()->arrowNum, 10);
      EXPECT_FALSE(run.Shown(kPanel));
    } else {
      EXPECT_EQ(UserData::Instance().coins, 19);
      EXPECT_EQ(run.Hero()->arrowNum, 0);
      EXPECT_EQ(run.TextAt("UIBattle/MessagePanel/Title"),
                "金币不足，无法补给，再次尝试免费补给噢");
      EXPECT_TRUE(run.Shown(At("BtnSupply")));
      EXPECT_TRUE(run.Shown(At("BtnMenu")));
    }
  }
}

TEST_F(LevelEnd, AdvertisementSupplyComesAtOnceOffAndroid) {
  ASSERT_TRUE(Enter(1, 0));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  s.Hero()->arrowNum = 0;
  s.Level()->OnHeroNoArrow();
  s.Click(At("BtnSupply"));
  hostCalls.clear();
  s.Click(At("SupplyArrowPanel/BtnAD"));
  EXPECT_EQ(hostCalls, (std::vector<std::string>{"GameAD(11)"}));
  EXPECT_FALSE(s.Shown(At("SupplyArrowPanel")));
  EXPECT_TRUE(s.Shown("UIBattle/MessagePanel/ContinueGameBg"));
  EXPECT_EQ(Notice(), "成功领取箭矢！\n继续游戏！");
  // The reward is only announced so far; the arrows arrive when the notice is closed with
  // ContinueGameBtn.
  EXPECT_EQ(s.Hero()->arrowNum, 0);
  s.Click("UIBattle/MessagePanel/ContinueGameBtn");
  EXPECT_EQ(s.Hero()->arrowNum, 10);
  EXPECT_FALSE(s.Level()->gameOver);
  EXPECT_FALSE(s.Shown(kPanel));
  EXPECT_TRUE(s.Shown("UIBattle/GamePanel"));
}

TEST_F(LevelEnd, OneAdvertisementRelivePerMenuVisit) {
  ASSERT_TRUE(Enter(1, 0));
  HeroFalls();
  game::HeroRagdoll* first = s.Hero();
  s.Click(At("BtnRelive"));
  s.Click(At("ReliveAdGoldPanel/BtnAD"));
  // Off Android the reward comes at once: the relive notice, and the relive on closing it.
  EXPECT_FALSE(s.Shown(At("ReliveAdGoldPanel")));
  EXPECT_EQ(Notice(), "<color=#A3A148FF>复活成功!\n继续游戏!</color>");
  EXPECT_TRUE(s.Shown("UIBattle/MessagePanel/ContinueGameBtn"));
  EXPECT_FALSE(s.Shown("UIBattle/MessagePanel/CloseBtn"));
  EXPECT_EQ(s.Hero(), first);
  s.Click("UIBattle/MessagePanel/ContinueGameBtn");
  EXPECT_FALSE(UserData::Instance().isOpenReliveBtn);
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && s.Hero() != first; }, 1.0f));

  HeroFalls();
  EXPECT_FALSE(s.Shown(At("BtnRelive")));
  EXPECT_TRUE(s.Shown(At("TitleText")));
  // No relive left: the menu and the retry share the row.
  ASSERT_TRUE(s.Shown(At("BtnRetry")));
  EXPECT_EQ(MenuButtonAt(), s.EndPanel()->btnMenuPos);
  EXPECT_EQ(s.Find(At("BtnRetry"))->GetComponent<ui::RectTransform>()->anchoredPosition(),
            glm::vec2(-s.EndPanel()->btnMenuPos.x, s.EndPanel()->btnMenuPos.y));
}

TEST_F(LevelEnd, NextLevelPressedTwiceLoadsItOnce) {
  ASSERT_TRUE(Enter(1, 0));
  Win();
  int loads = 0;
  // Registered after the battle has opened, so its own load is not counted.
  int id = SceneManager::AddSceneLoaded([&](const Scene&) { ++loads; });
  UIBattle* before = s.Ui();
  s.Click(At("BtnNext"));
  // The second press calls the handler directly, past any state of the button, and comes before
  // the frame step that would complete the load. A repeated advance would leave levelId at 3
  // instead of 2.
  s.EndPanel()->ButtonNext_Click();
  s.game().Step();
  SceneManager::RemoveSceneLoaded(id);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(UserData::Instance().levelId, 2);
  EXPECT_EQ(Prefs::GetInt(UserData::UserKey("LevelId")), 2);
  EXPECT_NE(s.Ui(), before);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Battle");
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

// A lost level is one tap from a new try: the same level again, pressed once.
TEST_F(LevelEnd, RetryPlaysTheLostLevelAgain) {
  ASSERT_TRUE(Enter(2, 0));
  HeroFalls();
  ASSERT_TRUE(s.Shown(At("BtnRetry")));
  int loads = 0;
  int id = SceneManager::AddSceneLoaded([&](const Scene&) { ++loads; });
  UIBattle* before = s.Ui();
  s.Click(At("BtnRetry"));
  s.EndPanel()->ButtonRetry_Click();
  s.game().Step();
  SceneManager::RemoveSceneLoaded(id);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Battle");
  EXPECT_NE(s.Ui(), before);
  EXPECT_EQ(UserData::Instance().levelId, 2);
}

TEST_F(LevelEnd, TheStoredLevelNeverPassesTheTable) {
  ASSERT_TRUE(Enter(3, 0));
  Win();
  // The button is not offered; pressed from code all the same, the level stays the last.
  s.EndPanel()->ButtonNext_Click();
  s.game().Step();
  EXPECT_EQ(UserData::Instance().levelId, 3);
}

TEST_F(LevelEnd, MenuLeavesForStartWithNormalTime) {
  ASSERT_TRUE(Enter(1, 0));
  Win();
  // Stands for a battle left while time is stopped; the scale must be back at 1 straight after the
  // click, before the next scene loads.
  Time::SetTimeScale(0);
  s.Click(At("BtnMenu"));
  // Once leaving has begun, the other way out is disabled, so a press on it cannot compete with
  // the load of "Start".
  EXPECT_FALSE(s.EndPanel()->btnNext->interactable);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  s.game().Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
  EXPECT_NE(s.Find("StartMarker"), nullptr);
  // Leaving saved the profile.
  EXPECT_EQ(Prefs::GetInt("Coins"), UserData::Instance().coins);
}

}  // namespace
}  // namespace qv::game
