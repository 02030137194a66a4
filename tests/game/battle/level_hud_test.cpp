// The battle HUD in the real "Battle" scene: counters, titles, the reward banner, the
// hint rotation and the pause it holds, and the duel's timer and marker.
#include "game/battle/game_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/instantiate.h"
#include "engine/core/prefs.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/screens/pause_panel.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;
using testing::FixtureTables;
using testing::LevelRowText;
using testing::RecordingHost;

constexpr const char* kArrows = "UIBattle/GamePanel/ArrowsPlate/ArrowsText";
constexpr const char* kHint = "UIBattle/GamePanel/HintBar/TishiText";
constexpr const char* kBanner = "UIBattle/GamePanel/Coins/CoinsText";

// The fixture's level table: six plain rows, with the row for level 3 then replaced by one that
// the title and banner tests can tell from the rest.
FixtureTables Levels() {
  std::vector<std::string> rows;
  // The last two arguments are the rewards for the newest level and for one already cleared, so
  // level 4 gets 64 and 4. No two rows share a pair, and a banner read from the wrong row shows a
  // wrong number.
  for (int id = 1; id <= 6; ++id) rows.push_back(LevelRowText(id, "1", 1, 10, 60 + id, id));
  // Index 2 holds id 3, since ids start at 1.
  rows[2] = LevelRowText(3, "1", 1, 10, 50, 15, "两个新兵");
  return FixtureTables().Add("LevelTable", rows);
}

// GoogleTest builds this fixture anew for each test, so every test has its own scene. A test sets
// its user data in the callback given to Enter and must check that Enter succeeded before it uses
// Hud(), which dereferences the scene's pointer.
class LevelHud : public ::testing::Test {
 protected:
  LevelHud() : s(Levels()) {}
  GamePanel& Hud() { return *s.Hud(); }
  BattleScene s;
};

TEST_F(LevelHud, ArrowCountShowsInfinityAboveTenThousandAndRedWhenEmpty) {
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  struct Case {
    int n;
    const char* text;
    bool red;
  };
  // The cases sit on both sides of each limit: 10000 is still written as a number and 10001 is
  // not; 1 is white, while 0 and the negative count are red.
  for (const Case& c : {Case{10000, "10000", false}, Case{10001, "∞", false}, Case{1, "1", false},
                        Case{0, "0", true}, Case{-1, "-1", true}}) {
    SCOPED_TRACE(c.n);
    Hud().SetArrows(c.n);
    auto* text = s.Find(kArrows)->GetComponent<ui::Text>();
    EXPECT_EQ(text->text, c.text);
    EXPECT_EQ(text->color == Color::Red(), c.red);
    // Checked as well as red, because a count that isn't red could otherwise have any other colour
    // and pass.
    EXPECT_EQ(text->color == Color::White(), !c.red);
  }
  // The fighters report by message, with the count as text.
  ASSERT_TRUE(s.Find("UIBattle/GamePanel")->SendMessage("SetArrows", "7"));
  EXPECT_EQ(s.TextAt(kArrows), "7");
}

TEST_F(LevelHud, TitleAndCountersByMode) {
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 3; }));
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/TitleObject/TitleText"), "两个新兵");
  EXPECT_TRUE(s.Shown("UIBattle/GamePanel/TitleObject"));
  // A campaign battle shows none of the groups that belong to the other modes.
  for (const char* hidden : {"AppleView", "HunterView", "PvpView"})
    EXPECT_FALSE(s.Shown(std::string("UIBattle/GamePanel/") + hidden)) << hidden;
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/CoinsPlate/ScoreText"),
            std::to_string(UserData::Instance().coins));

  struct Case {
    BattleMode mode;
    const char* title;
  };
  for (const Case& c :
       {Case{BattleMode::ENDLESS, "无尽模式"}, Case{BattleMode::PVP, "玩家对战"},
        Case{BattleMode::HUNTER, "猎手模式"}, Case{BattleMode::APPLE, "打靶模式"}}) {
    SCOPED_TRACE(c.title);
    // The mode changes under a HUD that already exists, so the setters have to be called again to
    // bring its counter and title in line with it.
    UserData::Instance().mode = c.mode;
    Hud().SetCoins();
    Hud().SetTitle();
    EXPECT_EQ(s.TextAt("UIBattle/GamePanel/TitleObject/TitleText"), c.title);
    // The endless title comes with its score from 0, under the score icon.
    bool endless = c.mode == BattleMode::ENDLESS;
    EXPECT_EQ(Hud().goldLogoImg->enabled(), !endless);
    EXPECT_EQ(Hud().addscoreLogoImg->enabled(), endless);
    if (endless) {
      EXPECT_EQ(s.TextAt("UIBattle/GamePanel/CoinsPlate/ScoreText"), "0");
    }
    // Only the campaign shows the reward banner.
    Hud().ChangeCoinsShow();
    EXPECT_FALSE(s.Shown("UIBattle/GamePanel/Coins"));

    // A HUD made in this mode shows the mode's own group.
    GameObject* copy = Instantiate(s.Find("UIBattle/GamePanel"), s.Find("UIBattle")->transform());
    // Looks below the copy, not by scene path: the scene's own HUD was made for the campaign and
    // would give the campaign's answers. activeSelf reads the child's own switch, whatever its
    // parents are.
    auto shown = [copy](const char* child) {
      return copy->transform()->Find(child)->gameObject()->activeSelf();
    };
    // Apple and hunter battles do without the title group, although SetTitle still writes their
    // names into its text.
    EXPECT_EQ(shown("TitleObject"), c.mode != BattleMode::HUNTER && c.mode != BattleMode::APPLE);
    EXPECT_EQ(shown("AppleView"), c.mode == BattleMode::APPLE);
    EXPECT_EQ(shown("HunterView"), c.mode == BattleMode::HUNTER);
    EXPECT_EQ(shown("PvpView"), c.mode == BattleMode::PVP);
    // Removed at once rather than at the end of a frame, as no frame runs between the passes and
    // the next mode would start with a leftover HUD.
    DestroyImmediate(copy);
  }
  // UserData is a singleton that outlives this scene, so the mode is put back.
  UserData::Instance().mode = BattleMode::LEVEL;
}

TEST_F(LevelHud, ModeCountersAndMissMarkers) {
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  Hud().SetApple(4);
  Hud().SetBird(12);
  Hud().SetCountDown(37);
  Hud().SetScore(250);
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/AppleView/ApplePlate/AppleNumber"), "x4");
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/HunterView/BirdPlate/BirdNumber"), "x12");
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/HunterView/CountDownPlate/HunterCountDown"), "倒计时：37");
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/CoinsPlate/ScoreText"), "250");
  // Marker n is lit from the nth miss on: 2 misses light the first two and leave the third dark.
  for (int misses = 0; misses <= 3; ++misses) {
    SCOPED_TRACE(misses);
    Hud().SetDropTimes(misses);
    EXPECT_EQ(Hud().appleTag1->enabled(), misses > 0);
    EXPECT_EQ(Hud().appleTag2->enabled(), misses > 1);
    EXPECT_EQ(Hud().appleTag3->enabled(), misses > 2);
  }
}

TEST_F(LevelHud, RewardBannerShowsNextCoinsForAClearedLevel) {
  ASSERT_TRUE(s.Enter([](UserData& u) {
    u.levelId = 3;
    // Being past level 3 makes it a cleared level, which pays the smaller reward of its row, 15
    // instead of 50.
    u.maxLevel = 6;
  }));
  EXPECT_TRUE(s.Shown("UIBattle/GamePanel/Coins"));
  EXPECT_EQ(s.TextAt(kBanner), "本关奖励金币：15");
  UserData::Instance().maxLevel = 3;  // now the newest
  Hud().ChangeCoinsShow();
  EXPECT_EQ(s.TextAt(kBanner), "本关奖励金币：50");
}

TEST_F(LevelHud, HintsRotateEveryFiveSecondsFromHintThree) {
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  const auto& hints = Hud().tishi;
  EXPECT_EQ(s.TextAt(kHint), hints[3]);
  // Stops just short of the five seconds, so a rotation that runs early fails here.
  s.StepSeconds(4.9f);
  EXPECT_EQ(s.TextAt(kHint), hints[3]);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    std::string before = s.TextAt(kHint);
    // The limit is a little over one period, so a change that comes late or is skipped fails the
    // wait.
    ASSERT_TRUE(s.StepUntil([&] { return s.TextAt(kHint) != before; }, 5.2f));
    seen.push_back(s.TextAt(kHint));
  }
  // The first change goes from hint 3 to hint 1, not to 0. From there the order is plain, and hint
  // 0 appears once 3 has come round again.
  EXPECT_EQ(seen, (std::vector<std::string>{hints[1], hints[2], hints[3], hints[0], hints[1]}));
}

TEST_F(LevelHud, PauseHoldsTheHintsButNotTheSpawns) {
  std::vector<std::string> calls;
  SDK::SetHost(std::make_unique<RecordingHost>(calls, true));
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  s.StepSeconds(0.5f);
  // Drops what the host heard while the battle started, so the comparison below sees just the
  // calls made by the click.
  calls.clear();
  s.Click("UIBattle/GamePanel/PauseButton");
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_TRUE(s.Shown("UIBattle/PausePanel"));
  EXPECT_FALSE(s.Shown("UIBattle/GamePanel"));
  EXPECT_EQ(calls, (std::vector<std::string>{"GameAD(4)"}));

  // The first enemy comes 2 s after the start, pause or not; the hint stays.
  ASSERT_TRUE(s.StepUntil([&] { return s.Enemies().size() == 1; }, 1.7f));
  // Ten seconds would cover two hint changes if the rotation ran on during the pause.
  s.StepSeconds(10.0f);
  EXPECT_EQ(s.TextAt(kHint), Hud().tishi[3]);

  s.Click("UIBattle/PausePanel/BtnContinue");
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_TRUE(s.Shown("UIBattle/GamePanel"));
  EXPECT_FALSE(s.Shown("UIBattle/PausePanel"));
  // The rotation picks up where it stopped: 4.5 s were left.
  s.StepSeconds(4.4f);
  // The rotation has now run 0.5 + 4.4 = 4.9 s outside the pause; the next 0.2 s take it past 5.
  EXPECT_EQ(s.TextAt(kHint), Hud().tishi[3]);
  s.StepSeconds(0.2f);
  EXPECT_EQ(s.TextAt(kHint), Hud().tishi[1]);
}

TEST_F(LevelHud, TurnTimerStartedAgainRestartsFromItsTime) {
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  GameObject* group = s.Find("UIBattle/GamePanel/PvpView/RoundTimerGroup");
  EXPECT_FALSE(group->activeSelf());
  Hud().AutoRoundTimer(15);
  EXPECT_TRUE(group->activeSelf());
  s.StepSeconds(4.0f);
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/PvpView/RoundTimerGroup/RoundTimer"), "11");
  Hud().AutoRoundTimer(15);
  // A first countdown still running beside the new one would be past 4 s by now and could write
  // its lower number over the 15.
  s.StepSeconds(0.1f);
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/PvpView/RoundTimerGroup/RoundTimer"), "15");
  // This makes 15.1 s since the restart, just past the end, and the text rests at 0.
  s.StepSeconds(15.0f);
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/PvpView/RoundTimerGroup/RoundTimer"), "0");

  Hud().MoveRoundTimer({500, 300});
  glm::vec3 at = group->transform()->position();
  EXPECT_FLOAT_EQ(at.x, 500.0f);
  // The timer keeps the given x and stands 110 above the given y: 300 + 110 = 410.
  EXPECT_FLOAT_EQ(at.y, 410.0f);
}

TEST_F(LevelHud, OwnHeroMarkerGoesOverTheHandedHeroAndSpins) {
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  ui::Image* marker = Hud().selfIdenfity.Get();
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->enabled());
  s.Ui()->hero = s.Hero()->gameObject();
  // The flag asks for the marker to be placed over the hero set above. One frame takes the request
  // and clears the flag.
  s.Ui()->ok = true;
  s.game().Step();
  EXPECT_FALSE(s.Ui()->ok);
  EXPECT_TRUE(marker->enabled());
  EXPECT_TRUE(marker->gameObject()->activeSelf());
  glm::vec3 screen = Camera::main()->WorldToScreenPoint(s.Hero()->transform()->position());
  EXPECT_NEAR(marker->transform()->position().x, screen.x, 0.5f);
  EXPECT_NEAR(marker->transform()->position().y, screen.y, 0.5f);
  float before = marker->transform()->eulerAngles().z;
  s.game().Step(10);
  // Ten frames at −3° make −30°, which normalizes to 330. Taking the difference leaves out any
  // turn made before the measurement.
  float turned = Ragdoll::NormalizeAngle(marker->transform()->eulerAngles().z - before);
  EXPECT_NEAR(turned, 330.0f, 0.1f);  // −3° a frame
}

// While the player draws, the gauge under the hero reads the strength and the angle
// above the horizon, with the bow's creak; it goes with the release.
TEST_F(LevelHud, TheDrawShowsItsStrengthAndAngleUnderTheHero) {
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  EXPECT_FALSE(s.Shown("UIBattle/GamePanel/AimGauge"));
  // Forgets the sounds so far, so that the creaks counted below belong to this draw.
  AudioDevice::Recorder()->Clear();
  const glm::vec2 from{960, 540};
  // Back and down by 3.5 units: half strength, aimed 30 degrees up.
  const glm::vec2 drag = 3.5f * glm::vec2(-std::cos(glm::radians(30.0f)), -std::sin(glm::radians(30.0f)));
  s.game().PointerDown(from);
  // The drag is in world units and the pointer in pixels, 36 to a unit: 3.5 units are 126 pixels,
  // about 109 to the left and 63 down. The shot points the opposite way, hence 30 degrees up.
  s.game().PointerMove(from + drag * 36.0f);
  s.StepSeconds(1.5f);
  ASSERT_TRUE(s.Shown("UIBattle/GamePanel/AimGauge"));
  EXPECT_EQ(s.TextAt("UIBattle/GamePanel/AimGauge/Text"), "力度 50%  角度 30°");
  // Under the hero's platform, clear of the fighter.
  glm::vec2 platform(Camera::main()->WorldToScreenPoint(s.Hero()->transform()->parent()->position()));
  // Screen y grows upward, so a smaller y is lower.
  EXPECT_LT(s.Find("UIBattle/GamePanel/AimGauge")->transform()->position().y, platform.y);
  int creaks = 0;
  for (const AudioEvent& e : AudioDevice::Recorder()->Events())
    creaks += e.kind == AudioEvent::Kind::Start && e.clip == "bowDraw";
  // The draw was held for 1.5 s, so a creak started anew on each frame would be counted many
  // times.
  EXPECT_EQ(creaks, 1);
  s.game().PointerUp(from + drag * 36.0f);
  s.game().Step();
  EXPECT_FALSE(s.Shown("UIBattle/GamePanel/AimGauge"));
}

}  // namespace
}  // namespace qv::game
