// The mode result screens in the real "Battle" scene: the endless screen's lines, its
// relive for coins or by advertisement and its doubling once per death; the hunter and
// apple screens' lines, doubling and ways out; and the bridge's rewards "7" and "12"
// reaching the screen of the current mode only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/time.h"
#include "engine/ui/rect_transform.h"
#include "tests/game/modes/modes_scene.h"

namespace qv::game {
namespace {

using testing::FixtureTables;
using testing::ModesScene;
using testing::RecordingHost;

// Stands in for the endless run, which comes with the network: counts the revives.
class ReliveCounter : public Battle {
  QV_COMPONENT(ModesReliveCounter)

 public:
  int relives = 0;
  void NextHero(bool bRelive) override { relives += bRelive ? 1 : 0; }
};

const std::string kEndless = "UIBattle/EndlessEndPanel";
const std::string kBoard = kEndless + "/ImageBackground";
const std::string kChoice = kBoard + "/ReliveEndlessPanel";

std::string Doubled(int n) {
  return "获得金币: <color=#FF8E00>" + std::to_string(n) + "</color> + <color=#FF8E00>" +
         std::to_string(n) + "</color>";
}

// One battle scene in a mode, its host's requests recorded; off Android, so every
// rewarded advertisement is granted at once through the bridge's routing.
struct Screens {
  ModesScene s{FixtureTables().WithMenu()};
  std::vector<std::string> hostCalls;
  ReliveCounter* battle = nullptr;

  bool Enter(BattleMode mode, int coins) {
    SDK::SetHost(std::make_unique<RecordingHost>(hostCalls, false));
    if (!s.EnterMode(mode, [=](UserData& u) {
          u.coins = coins;
          u.bestScore = 50;
          u.bestApple = 3;
        }))
      return false;
    hostCalls.clear();
    return true;
  }
  /// The endless screen over a battle that counts revives (no endless run here).
  bool EnterEndless(int coins) {
    if (!Enter(BattleMode::ENDLESS, coins)) return false;
    BattleManager* m = BattleManager::Instance();
    battle = m->gameObject()->AddComponent<ReliveCounter>();
    m->battle = battle;
    return true;
  }
  EndlessEndPanel* Endless() { return s.EndlessScreen(); }
  bool Requested(const std::string& call) const {
    return std::find(hostCalls.begin(), hostCalls.end(), call) != hostCalls.end();
  }
  glm::vec2 MenuAt() {
    return s.Find(kBoard + "/BtnMenu")->GetComponent<ui::RectTransform>()->anchoredPosition();
  }
  /// The screen's own buttons are back and the choice closed (the screen itself may be
  /// hidden: this is what it shows when it opens again).
  void ExpectButtonsBack() {
    for (const char* button : {"/addGold", "/BtnMenu", "/BtnRelive"})
      EXPECT_TRUE(s.Find(kBoard + button)->activeSelf()) << button;
    EXPECT_FALSE(s.Find(kChoice)->activeSelf());
  }
  std::string CoinsLine(const std::string& screen) {
    return s.TextAt("UIBattle/" + screen + "/ImageBackground/Image3/TextCoins");
  }
  std::string Notice() { return s.TextAt("UIBattle/MessagePanel/Title"); }
};

// ---- endless -----------------------------------------------------------------------

TEST(EndlessEndPanel, ShowsTheRunAgainstTheOldBest) {
  Screens g;
  ASSERT_TRUE(g.EnterEndless(100));
  EXPECT_FALSE(g.s.Shown(kEndless));
  g.Endless()->Show(70, 12);
  EXPECT_TRUE(g.s.Shown(kEndless));
  EXPECT_EQ(g.s.TextAt(kBoard + "/Image1/TextScore"), "当前得分: <color=#00EE00>70</color>");
  EXPECT_EQ(g.s.TextAt(kBoard + "/Image2/TextBest"), "历史最高: <color=#00EEEE>50</color>");
  EXPECT_FALSE(g.s.Shown(kBoard + "/Image2/NewRecord"));
  g.Endless()->Show(70, 12, true);
  EXPECT_TRUE(g.s.Shown(kBoard + "/Image2/NewRecord"));
  EXPECT_EQ(g.CoinsLine("EndlessEndPanel"), "获得金币: <color=#FF8E00>12</color>");
  EXPECT_TRUE(g.s.Shown(kBoard + "/BtnRelive"));
  EXPECT_EQ(g.MenuAt(), g.Endless()->btnMenuPos);
  EXPECT_NE(g.Endless()->btnMenuPos.x, 0.0f) << "laid out beside the relive button";
  EXPECT_TRUE(g.Requested("GameAD(3)")) << "the screen's advertisement";
}

TEST(EndlessEndPanel, FortyCoinsBuyTheReliveAndThirtyNineGiveTheNotice) {
  for (int coins : {40, 39}) {
    SCOPED_TRACE(std::to_string(coins) + " coins");
    Screens g;
    ASSERT_TRUE(g.EnterEndless(coins));
    g.Endless()->Show(20, 6);
    g.s.Click(kBoard + "/BtnRelive");
    EXPECT_TRUE(g.s.Shown(kChoice));
    EXPECT_FALSE(g.s.Shown(kBoard + "/addGold"));
    EXPECT_FALSE(g.s.Shown(kBoard + "/BtnMenu"));
    EXPECT_FALSE(g.s.Shown(kBoard + "/BtnRelive"));
    g.s.Click(kChoice + "/BtnGold");
    UserData& u = UserData::Instance();
    if (coins == 40) {
      EXPECT_EQ(u.coins, 0);
      EXPECT_EQ(Prefs::GetInt("Coins"), 0) << "saved at once";
      EXPECT_FALSE(g.s.Shown(kEndless));
      EXPECT_EQ(g.battle->relives, 1);
      EXPECT_TRUE(g.s.Shown("UIBattle/GamePanel")) << "only the screen goes";
    } else {
      EXPECT_EQ(u.coins, 39);
      EXPECT_TRUE(g.s.Shown(kEndless));
      EXPECT_EQ(g.battle->relives, 0);
      EXPECT_TRUE(g.s.Shown("UIBattle/MessagePanel"));
      EXPECT_EQ(g.Notice(), "金币不足，无法补给");
      EXPECT_TRUE(g.s.Shown("UIBattle/MessagePanel/CloseBtn")) << "the plain notice";
    }
    EXPECT_TRUE(u.isOpenReliveBtn) << "a coin relive can be bought again";
    g.ExpectButtonsBack();
  }
}

TEST(EndlessEndPanel, OneAdvertisementRelivePerMenuVisit) {
  Screens g;
  ASSERT_TRUE(g.EnterEndless(0));
  g.Endless()->Show(20, 6);
  g.s.Click(kBoard + "/BtnRelive");
  g.s.Click(kChoice + "/BtnAD");
  EXPECT_TRUE(g.Requested("GameAD(12)"));
  // Reward "12" came back at once: the continue-game notice, the run not yet resumed.
  EXPECT_FALSE(g.s.Shown(kChoice));
  EXPECT_EQ(g.Notice(), "复活成功!\n继续游戏!");
  EXPECT_TRUE(g.s.Shown("UIBattle/MessagePanel/ContinueGameBtn"));
  EXPECT_EQ(g.battle->relives, 0);

  g.s.Click("UIBattle/MessagePanel/ContinueGameBtn");
  EXPECT_FALSE(g.s.Shown(kEndless));
  EXPECT_EQ(g.battle->relives, 1);
  EXPECT_FALSE(UserData::Instance().isOpenReliveBtn);
  g.ExpectButtonsBack();

  // The next death of this visit offers no relive; the menu button stands centred.
  g.Endless()->Show(45, 14);
  EXPECT_FALSE(g.s.Shown(kBoard + "/BtnRelive"));
  EXPECT_EQ(g.MenuAt(), glm::vec2(0.0f, g.Endless()->btnMenuPos.y));
  EXPECT_EQ(g.CoinsLine("EndlessEndPanel"), "获得金币: <color=#FF8E00>14</color>");
}

TEST(EndlessEndPanel, DoublingOncePerDeathAndAgainAfterARelive) {
  Screens g;
  ASSERT_TRUE(g.EnterEndless(100));
  // First death: 15 coins of the run, credited by the run already.
  g.Endless()->Show(30, 15);
  g.s.Click(kBoard + "/addGold");
  EXPECT_TRUE(g.Requested("GameAD(7)"));
  EXPECT_EQ(g.CoinsLine("EndlessEndPanel"), Doubled(15));
  EXPECT_EQ(UserData::Instance().coins, 115);
  EXPECT_EQ(Prefs::GetInt("Coins"), 115) << "saved at the credit";
  EXPECT_FALSE(g.s.Shown(kBoard + "/addGold"));
  // Showing again does not bring the button back.
  g.Endless()->Show(30, 15);
  EXPECT_FALSE(g.s.Shown(kBoard + "/addGold"));

  // A relive brings it back; the next death's line counts the whole run.
  g.s.Click(kBoard + "/BtnRelive");
  g.s.Click(kChoice + "/BtnGold");
  EXPECT_EQ(UserData::Instance().coins, 75);
  g.Endless()->Show(55, 25);
  EXPECT_TRUE(g.s.Shown(kBoard + "/addGold"));
  g.s.Click(kBoard + "/addGold");
  EXPECT_EQ(g.CoinsLine("EndlessEndPanel"), Doubled(25));
  EXPECT_EQ(UserData::Instance().coins, 100);
}

TEST(EndlessEndPanel, DoublingWithoutItsCoinsLineLogsAndChangesNothing) {
  Screens g;
  ASSERT_TRUE(g.EnterEndless(100));
  g.Endless()->Show(30, 15);
  DestroyImmediate(g.s.Find(kBoard + "/Image3/TextCoins"));
  LogCapture log;
  g.s.Click(kBoard + "/addGold");
  EXPECT_TRUE(log.Contains("ImageBackground/Image3/TextCoins", LogLevel::Error));
  EXPECT_EQ(UserData::Instance().coins, 100);
  EXPECT_TRUE(g.s.Shown(kBoard + "/addGold"));
}

TEST(EndlessEndPanel, TheMenuButtonKeepsABetterScoreAndLeaves) {
  Screens g;
  ASSERT_TRUE(g.EnterEndless(100));
  g.battle->score = 90;
  g.Endless()->Show(90, 20);
  Time::SetTimeScale(0);
  g.s.Click(kBoard + "/BtnMenu");
  EXPECT_EQ(UserData::Instance().bestScore, 90);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  g.s.game().Step();
  EXPECT_NE(g.s.Find("StartMarker"), nullptr);
}

// ---- hunter and apple --------------------------------------------------------------

TEST(HunterEndPanel, TwelveBirdsShowTwelveAndDoubleToTwentyFour) {
  Screens g;
  ASSERT_TRUE(g.Enter(BattleMode::HUNTER, 72));  // the game's 12 already credited
  g.s.HunterScreen()->Show(12, 12);
  EXPECT_TRUE(g.Requested("GameAD(3)"));
  EXPECT_EQ(g.s.TextAt("UIBattle/HunterEndPanel/ImageBackground/TitleText"), "12#个");
  EXPECT_EQ(g.CoinsLine("HunterEndPanel"), "获得金币：<color=#B34C00FF>12</color>");
  g.s.Click("UIBattle/HunterEndPanel/ImageBackground/addGold");
  EXPECT_TRUE(g.Requested("GameAD(7)"));
  EXPECT_EQ(g.CoinsLine("HunterEndPanel"), Doubled(12));
  EXPECT_EQ(UserData::Instance().coins, 84);
  EXPECT_EQ(Prefs::GetInt("Coins"), 84) << "saved at the credit";
  EXPECT_FALSE(g.s.Shown("UIBattle/HunterEndPanel/ImageBackground/addGold"));
  EXPECT_EQ(g.s.Hud()->scoreText->text, "84");
}

TEST(AppleEndPanel, ShowsApplesBestAndDoublesTheCoins) {
  Screens g;
  ASSERT_TRUE(g.Enter(BattleMode::APPLE, 68));
  g.s.AppleScreen()->Show(4, 8);
  EXPECT_TRUE(g.Requested("GameAD(3)"));
  EXPECT_EQ(g.s.TextAt("UIBattle/AppleEndPanel/ImageBackground/TitleText"), "4#只");
  EXPECT_EQ(g.s.TextAt("UIBattle/AppleEndPanel/ImageBackground/BestText"), "历史最佳:3");
  EXPECT_EQ(g.CoinsLine("AppleEndPanel"), "获得金币：<color=#B34C00FF>8</color>");
  g.s.Click("UIBattle/AppleEndPanel/ImageBackground/addGold");
  EXPECT_EQ(g.CoinsLine("AppleEndPanel"), Doubled(8));
  EXPECT_EQ(UserData::Instance().coins, 76);
  EXPECT_EQ(Prefs::GetInt("Coins"), 76) << "saved at the credit";
  EXPECT_EQ(g.s.Hud()->scoreText->text, "76");
  EXPECT_FALSE(g.s.Shown("UIBattle/AppleEndPanel/ImageBackground/addGold"));
}

TEST(HunterEndPanel, AnotherGameReloadsTheBattleAndTheMenuButtonLeaves) {
  for (bool again : {true, false}) {
    SCOPED_TRACE(again ? "another game" : "the menu");
    Screens g;
    ASSERT_TRUE(g.Enter(BattleMode::HUNTER, 60));
    g.s.HunterScreen()->Show(3, 3);
    Handle<UIBattle> before = g.s.Ui();
    Time::SetTimeScale(0);
    g.s.Click(std::string("UIBattle/HunterEndPanel/ImageBackground/") +
              (again ? "BtnContinue" : "BtnMenu"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Tween::ActiveCount(), 0) << "every tween of the battle stopped";
    g.s.game().Step();
    EXPECT_FALSE(before) << "the battle scene is gone";
    if (again) {
      ASSERT_TRUE(g.s.StepUntil([&] { return g.s.Hunter() != nullptr; }, 0.2f)) << "a new game";
      EXPECT_FALSE(g.s.Shown("UIBattle/HunterEndPanel"));
    } else {
      EXPECT_NE(g.s.Find("StartMarker"), nullptr);
    }
  }
}

// ---- the bridge's routing ------------------------------------------------------------

// With all three screens open, reward "7" doubles only the current mode's.
TEST(ModeEndPanels, RewardSevenReachesTheScreenOfTheModeOnly) {
  struct Case {
    BattleMode mode;
    const char* screen;
  };
  for (Case c :
       {Case{BattleMode::ENDLESS, "EndlessEndPanel"}, Case{BattleMode::HUNTER, "HunterEndPanel"},
        Case{BattleMode::APPLE, "AppleEndPanel"}}) {
    SCOPED_TRACE(c.screen);
    Screens g;
    ASSERT_TRUE(g.Enter(c.mode, 100));
    g.Endless()->Show(10, 5);
    g.s.HunterScreen()->Show(5, 5);
    g.s.AppleScreen()->Show(5, 5);
    std::vector<std::string> before;
    for (const char* screen : {"EndlessEndPanel", "HunterEndPanel", "AppleEndPanel"})
      before.push_back(g.CoinsLine(screen));
    SDK::GameADshowAddGold(7);
    EXPECT_EQ(UserData::Instance().coins, 105);
    int i = 0;
    for (const char* screen : {"EndlessEndPanel", "HunterEndPanel", "AppleEndPanel"}) {
      std::string line = g.CoinsLine(screen);
      EXPECT_EQ(line, std::string(screen) == c.screen ? Doubled(5) : before[size_t(i)]) << screen;
      ++i;
    }
  }
}

// A screen that is not open hears nothing of a reward for its mode.
TEST(ModeEndPanels, AHiddenScreenGetsNoReward) {
  Screens g;
  ASSERT_TRUE(g.Enter(BattleMode::HUNTER, 100));
  g.s.HunterScreen()->Show(5, 5);
  g.s.HunterScreen()->gameObject()->SetActive(false);
  SDK::GameADshowAddGold(7);
  EXPECT_EQ(UserData::Instance().coins, 100);
  EXPECT_EQ(g.CoinsLine("HunterEndPanel"), "获得金币：<color=#B34C00FF>5</color>");
}

// Reward "12" revives an endless run only in the endless mode.
TEST(ModeEndPanels, RewardTwelveReachesTheEndlessScreenOnlyInEndlessMode) {
  for (BattleMode mode : {BattleMode::ENDLESS, BattleMode::HUNTER}) {
    SCOPED_TRACE(int(mode));
    Screens g;
    ASSERT_TRUE(g.Enter(mode, 100));
    g.Endless()->Show(10, 5);
    g.s.Click(kBoard + "/BtnRelive");
    SDK::GameADshowAddGold(12);
    bool endless = mode == BattleMode::ENDLESS;
    EXPECT_EQ(g.s.Shown(kChoice), !endless);
    EXPECT_EQ(g.s.Shown("UIBattle/MessagePanel"), endless);
  }
}

}  // namespace
}  // namespace qv::game
