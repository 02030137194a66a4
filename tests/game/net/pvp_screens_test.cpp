// The duel's match and result screens in the real "Battle" scene: the match screen's
// counter and cycling pictures until SetPlayers shows the entries in the server's
// order; the result screen's two faces, names shown as plain text, and the doubling
// by reward "7" reaching it in PVP mode, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/prefs.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/net/pvp_end_panel.h"
#include "game/net/pvp_match_panel.h"
#include "tests/game/modes/modes_scene.h"

namespace qv::game {
namespace {

using testing::FixtureTables;
using testing::ModesScene;
using testing::RecordingHost;

const std::string kMatch = "UIBattle/PVPMatchPanel";
const std::string kEnd = "UIBattle/PVPEndPanel";
const std::string kBoard = kEnd + "/ImageBackground";

struct DuelScreens {
  ModesScene s{FixtureTables().WithMenu()};
  std::vector<std::string> hostCalls;

  // A campaign battle carries the same screens; the duel itself is not started.
  bool Enter(int coins) {
    SDK::SetHost(std::make_unique<RecordingHost>(hostCalls, false));
    return s.EnterMode(BattleMode::LEVEL, [=](UserData& u) { u.coins = coins; });
  }
  PVPMatchPanel* Match() { return s.Screen<PVPMatchPanel>("PVPMatchPanel"); }
  PVPEndPanel* End() { return s.Screen<PVPEndPanel>("PVPEndPanel"); }
  Sprite* Picture(const char* slot) {
    return s.Find(kMatch + "/" + slot + "/Hero")->GetComponent<ui::Image>()->sprite.get();
  }
};

protocol::FighterEntry Entry(std::string uid, std::string nickname, int heroId, double x) {
  protocol::FighterEntry e;
  e.uid = std::move(uid);
  e.nickname = std::move(nickname);
  e.heroId = heroId;
  e.weapon = 1;
  e.x = x;
  return e;
}

TEST(PVPMatchPanel, CountsSecondsAndCyclesBothPicturesUntilThePlayersAreKnown) {
  DuelScreens g;
  ASSERT_TRUE(g.Enter(0));
  g.s.Find(kMatch)->SetActive(true);
  g.s.StepSeconds(0.05f);
  EXPECT_TRUE(g.s.Shown(kMatch + "/Title1"));
  EXPECT_FALSE(g.s.Shown(kMatch + "/Title2"));
  EXPECT_EQ(g.s.TextAt(kMatch + "/Timer/Text"), "0");
  std::string first = g.s.TextAt(kMatch + "/Player1/Name/Text");
  EXPECT_TRUE(first == "匹配中.." || first == "匹配中. ") << first;

  // Pictures are drawn independently at every step: over 5 s both slots change and,
  // at some step, differ from each other.
  std::vector<Sprite*> left, right;
  bool differed = false, textsAlternate = false;
  std::string lastText = first;
  for (int i = 0; i < 25; ++i) {
    g.s.StepSeconds(0.2f);
    left.push_back(g.Picture("Player1"));
    right.push_back(g.Picture("Player2"));
    differed = differed || left.back() != right.back();
    std::string text = g.s.TextAt(kMatch + "/Player2/Name/Text");
    textsAlternate = textsAlternate || text != lastText;
    lastText = text;
    if (i == 4) {
      EXPECT_EQ(g.s.TextAt(kMatch + "/Timer/Text"), "1") << "after 1.0 s";
    }
  }
  EXPECT_TRUE(differed);
  EXPECT_TRUE(textsAlternate);
  EXPECT_NE(std::count(left.begin(), left.end(), left.front()), long(left.size()));
  EXPECT_EQ(g.s.TextAt(kMatch + "/Timer/Text"), "5");

  // The opponent listed first stands in slot 1; its name is shown as written.
  g.Match()->SetPlayers({Entry("other", "<color=red>红</color>", 2, 12), Entry("me", "弓手7", -1, -12)});
  g.s.StepSeconds(0.1f);
  EXPECT_FALSE(g.s.Shown(kMatch + "/Title1"));
  EXPECT_TRUE(g.s.Shown(kMatch + "/Title2"));
  EXPECT_EQ(g.s.TextAt(kMatch + "/Player1/Name/Text"), "<color=red>红</color>");
  EXPECT_FALSE(g.s.Find(kMatch + "/Player1/Name/Text")->GetComponent<ui::Text>()->supportRichText);
  EXPECT_EQ(g.s.TextAt(kMatch + "/Player2/Name/Text"), "弓手7");
  Sprite* shown1 = g.Picture("Player1");
  Sprite* shown2 = g.Picture("Player2");
  g.s.StepSeconds(1.0f);
  EXPECT_EQ(g.Picture("Player1"), shown1) << "the cycling has stopped";
  EXPECT_EQ(g.Picture("Player2"), shown2);
  EXPECT_EQ(g.s.TextAt(kMatch + "/Timer/Text"), "5");
}

TEST(PVPEndPanel, WinAndLossFaces) {
  DuelScreens g;
  ASSERT_TRUE(g.Enter(0));
  PVPEndPanel* end = g.End();
  ASSERT_NE(end, nullptr);
  end->Show(true, "<b>k3x9a0q2mz", 25);
  EXPECT_TRUE(g.s.Shown(kEnd));
  EXPECT_EQ(g.s.Find(kBoard + "/Banner")->GetComponent<ui::Image>()->sprite, end->victory);
  EXPECT_EQ(g.s.TextAt(kBoard + "/Image3/TextCoins"), "获得金币：<color=#D7DA46FF>25</color>");
  EXPECT_EQ(g.s.TextAt(kBoard + "/TextContent"), "恭喜你击败了<b>k3x9a0q2mz，离王者又近了一步");
  EXPECT_FALSE(g.s.Find(kBoard + "/TextContent")->GetComponent<ui::Text>()->supportRichText);
  EXPECT_TRUE(g.s.Shown(kBoard + "/addGold"));

  end->Show(false, "x", 0);
  EXPECT_EQ(g.s.Find(kBoard + "/Banner")->GetComponent<ui::Image>()->sprite, end->fail);
  EXPECT_EQ(g.s.TextAt(kBoard + "/Image3/TextCoins"), "获得金币：<color=#D7DA46FF>0</color>");
  EXPECT_EQ(g.s.TextAt(kBoard + "/TextContent"), "胜败乃兵家常事，大侠再接再厉");
  EXPECT_FALSE(g.s.Shown(kBoard + "/addGold")) << "a loss has nothing to double";
}

TEST(PVPEndPanel, RewardSevenInADuelDoublesTheWinOnce) {
  DuelScreens g;
  ASSERT_TRUE(g.Enter(125));
  UserData::Instance().mode = BattleMode::PVP;
  g.End()->Show(true, "k3x9a0q2mz", 25);
  g.s.Click(kBoard + "/addGold");  // off Android the advertisement is granted at once
  EXPECT_NE(std::find(g.hostCalls.begin(), g.hostCalls.end(), "GameAD(7)"), g.hostCalls.end());
  EXPECT_EQ(UserData::Instance().coins, 150);
  EXPECT_EQ(g.s.TextAt(kBoard + "/Image3/TextCoins"),
            "获得金币: <color=#FF8E00>25</color> + <color=#FF8E00>25</color>");
  EXPECT_FALSE(g.s.Shown(kBoard + "/addGold"));
}

}  // namespace
}  // namespace qv::game
