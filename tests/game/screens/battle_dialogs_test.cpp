// The battle UI root and its dialogs in the real "Battle" scene: the opening state and
// CloseAllPanel, the notice dialog's callbacks, the pause dialog's ways out, the
// share-to-revive dialog and the aiming hint; and every resource the screens name.
#include "game/screens/ui_battle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/instantiate.h"
#include "engine/core/prefs.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/render/sprite.h"
#include "engine/ui/rect_transform.h"
#include "game/screens/pause_panel.h"
#include "game/screens/teach_panel.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::BattleScene;
using testing::FixtureTables;
using testing::LevelRowText;
using testing::RecordingHost;

// Tables with levels 1 and 2 plus the menu's own, since some tests leave for the Start scene.
// Level 2 is the one where killing the single enemy ends the battle.
FixtureTables OneLevel() {
  return FixtureTables()
      .Add("LevelTable",
           {LevelRowText(1, "1;1", 1, 10, 30, 10), LevelRowText(2, "1", 1, 10, 40, 10)})
      .WithMenu();
}

const char* const kResultScreens[] = {"LevelEndPanel", "EndlessEndPanel", "HunterEndPanel",
                                      "AppleEndPanel", "PVPEndPanel"};

class BattleDialogs : public ::testing::Test {
 protected:
  BattleDialogs() : s(OneLevel()) {}
  // Starts level 1 with the host already in place, so that calls made while the scene loads are
  // recorded too. By default the player counts as having aimed, which keeps the hint out of the
  // way; only a test of the hint passes 0.
  bool Enter(int teach = 1) {
    SDK::SetHost(std::make_unique<RecordingHost>(hostCalls, false));
    return s.Enter([teach](UserData& u) {
      u.levelId = 1;
      Prefs::SetInt("teach", teach);
    });
  }
  // Paths start at the battle root: "GamePanel/PauseButton" becomes
  // "UIBattle/GamePanel/PauseButton".
  std::string Panel(const char* name) { return std::string("UIBattle/") + name; }
  BattleScene s;
  std::vector<std::string> hostCalls;
};

TEST_F(BattleDialogs, TheBattleOpensWithTheHudAndEverythingElseHidden) {
  ASSERT_TRUE(Enter());
  EXPECT_TRUE(s.Shown(Panel("GamePanel")));
  EXPECT_TRUE(s.Shown(Panel("GamePanel/PauseButton")));
  for (const char* name :
       {"PausePanel", "MessagePanel", "TeachPanel", "SharePanel", "PVPMatchPanel"})
    EXPECT_FALSE(s.Shown(Panel(name))) << name;
  for (const char* name : kResultScreens) EXPECT_FALSE(s.Shown(Panel(name))) << name;
  UIBattle* ui = s.Ui();
  // One unset reference fails the whole check, here rather than when that panel is first needed.
  EXPECT_TRUE(ui->gamePanel && ui->pausePanel && ui->messagePanel && ui->teachPanel &&
              ui->levelEndPanel && ui->endlessEndPanel && ui->appleEndPanel && ui->hunterEndPanel &&
              ui->pvpendPanel && ui->pvpMatchPanel && ui->logText);
}

TEST_F(BattleDialogs, CloseAllPanelHidesEveryPanel) {
  ASSERT_TRUE(Enter());
  const char* const dialogs[] = {"PausePanel", "MessagePanel", "TeachPanel", "PVPMatchPanel",
                                 "SharePanel"};
  // Everything is opened first. These panels start hidden, so one that CloseAllPanel forgot would
  // otherwise pass unnoticed.
  for (const char* name : dialogs) s.Find(Panel(name))->SetActive(true);
  for (const char* name : kResultScreens) s.Find(Panel(name))->SetActive(true);
  s.Ui()->CloseAllPanel();
  // The HUD goes down with the rest, so a battle that is to go on needs GamePanel shown again
  // afterwards.
  EXPECT_FALSE(s.Shown(Panel("GamePanel")));
  for (const char* name : dialogs) EXPECT_FALSE(s.Shown(Panel(name))) << name;
  for (const char* name : kResultScreens) EXPECT_FALSE(s.Shown(Panel(name))) << name;
}

TEST_F(BattleDialogs, ASecondRootReplacesTheFirst) {
  ASSERT_TRUE(Enter());
  UIBattle* first = s.Ui();
  // A handle turns false when its object is destroyed, where a plain pointer would dangle and
  // could not be tested.
  Handle<GameObject> firstObject = first->gameObject();
  GameObject* copy = Instantiate(first->gameObject());
  ASSERT_NE(copy, nullptr);
  // The copy is the instance as soon as Instantiate returns, while the old root is only required
  // to be gone after the next step.
  EXPECT_EQ(UIBattle::Instance(), copy->GetComponent<UIBattle>());
  s.game().Step();
  EXPECT_FALSE(firstObject);
}

TEST_F(BattleDialogs, ANoticeRunsOnlyItsLastCallbackOncePerClose) {
  ASSERT_TRUE(Enter());
  MessagePanel* message = s.Message();
  std::vector<int> ran;
  // Three notices with no close in between: each replaces the title and callback of the one
  // before, so the single close below runs callback 3 alone. The number is captured by value
  // because the loop variable is gone by the time of the click.
  for (int i = 1; i <= 3; ++i)
    message->ShowMessage("第" + std::to_string(i) + "次", false, [&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(s.Shown(Panel("MessagePanel/Bg")));
  EXPECT_TRUE(s.Shown(Panel("MessagePanel/CloseBtn")));
  EXPECT_FALSE(s.Shown(Panel("MessagePanel/ContinueGameBg")));
  EXPECT_FALSE(s.Shown(Panel("MessagePanel/ContinueGameBtn")));
  EXPECT_EQ(s.TextAt(Panel("MessagePanel/Title")), "第3次");
  s.Click(Panel("MessagePanel/CloseBtn"));
  EXPECT_EQ(ran, (std::vector<int>{3}));
  EXPECT_FALSE(s.Shown(Panel("MessagePanel")));

  // The continue-game look, shown after the plain one: its own button closes it once too.
  message->ShowMessage("继续", true, [&ran] { ran.push_back(4); });
  EXPECT_FALSE(s.Shown(Panel("MessagePanel/CloseBtn")));
  EXPECT_TRUE(s.Shown(Panel("MessagePanel/ContinueGameBg")));
  // Replaces callback 4 before any close, so the list goes from {3} to {3, 5} and 4 never appears.
  message->ShowMessage("继续", true, [&ran] { ran.push_back(5); });
  s.Click(Panel("MessagePanel/ContinueGameBtn"));
  EXPECT_EQ(ran, (std::vector<int>{3, 5}));

  // An empty callback replaces the last one.
  message->ShowMessage("没有回调", false, {});
  // Had the last callback been kept, this close would add a second 5. Calling an empty
  // std::function throws, so the panel has to check for one before it runs it.
  s.Click(Panel("MessagePanel/CloseBtn"));
  EXPECT_EQ(ran, (std::vector<int>{3, 5}));
}

TEST_F(BattleDialogs, ACallbackMayShowTheNextNotice) {
  ASSERT_TRUE(Enter());
  MessagePanel* message = s.Message();
  int closed = 0;
  // The outer callback opens the second notice from inside the first one's close. The panel
  // therefore has to hide itself and let go of the old callback before it runs that callback;
  // doing either afterwards would hide the new notice or lose its callback.
  message->ShowMessage("一", false, [&] {
    ++closed;
    message->ShowMessage("二", false, [&] { ++closed; });
  });
  s.Click(Panel("MessagePanel/CloseBtn"));
  EXPECT_TRUE(s.Shown(Panel("MessagePanel")));
  EXPECT_EQ(s.TextAt(Panel("MessagePanel/Title")), "二");
  s.Click(Panel("MessagePanel/CloseBtn"));
  // One count from each notice: the second close reached the inner callback, and the outer one did
  // not run again.
  EXPECT_EQ(closed, 2);
  EXPECT_FALSE(s.Shown(Panel("MessagePanel")));
}

TEST_F(BattleDialogs, RestartingFromPauseKeepsTheModeAndLevel) {
  ASSERT_TRUE(Enter());
  // Only the saved choice changes, since the battle was entered on level 1. Finding level 2 after
  // the restart shows that the level is read afresh from the user data.
  UserData::Instance().levelId = 2;
  s.Click(Panel("GamePanel/PauseButton"));
  ASSERT_EQ(Time::timeScale(), 0.0f);
  UIBattle* before = s.Ui();
  s.Click(Panel("PausePanel/BtnResume"));
  // The time scale is global and outlives a scene, so it has to be back at 1 or the new battle
  // would start frozen.
  EXPECT_EQ(Time::timeScale(), 1.0f);
  s.game().Step(2);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Battle");
  // The scene name was "Battle" before the click as well, so a different root is what shows that
  // it was really loaded again.
  ASSERT_NE(s.Ui(), before);
  ASSERT_NE(s.Level(), nullptr);
  EXPECT_EQ(s.Level()->levRow->Id, 2);
  EXPECT_EQ(UserData::Instance().mode, BattleMode::LEVEL);
}

TEST_F(BattleDialogs, LeavingFromPauseRestoresNormalTime) {
  ASSERT_TRUE(Enter());
  s.Click(Panel("GamePanel/PauseButton"));
  s.Click(Panel("PausePanel/BtnMenu"));
  EXPECT_EQ(Time::timeScale(), 1.0f);
  // The loading notice is up, over everything, before the menu replaces the battle.
  EXPECT_TRUE(s.Shown("UIBattle/LoadingNotice"));
  Transform* ui = s.Find("UIBattle")->transform();
  // Later siblings draw over earlier ones, so lying over everything is tested as being the last
  // child.
  EXPECT_EQ(ui->GetChild(ui->childCount() - 1)->gameObject()->name, "LoadingNotice");
  s.game().Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
  EXPECT_FALSE(s.Shown("UIStartAdded/LoadingNotice")) << "the menu opens without it";
}

// The result screens open 2 s after the battle ends whatever the time scale, so a
// pause may come before the screen (it opens under the dialog) or after it. Either way
// "continue" hands back the result screen, not a battle that is over.
TEST(PauseAndResult, APauseAroundTheLevelResultLeavesItOpenOnContinue) {
  auto Panel = [](const char* name) { return std::string("UIBattle/") + name; };
  // Each order needs a fresh battle, so the scene is built inside the loop and not taken from the
  // fixture.
  for (bool pauseFirst : {true, false}) {
    SCOPED_TRACE(pauseFirst ? "paused before the screen" : "paused over the screen");
    std::vector<std::string> hostCalls;
    BattleScene scene(OneLevel());
    SDK::SetHost(std::make_unique<RecordingHost>(hostCalls, false));
    ASSERT_TRUE(scene.Enter([](UserData& u) {
      u.levelId = 2;
      Prefs::SetInt("teach", 1);
    }));
    ASSERT_TRUE(scene.StepUntil([&] { return scene.Enemies().size() == 1; }, 2.3f));
    BattleScene::Kill(scene.Enemies().front());
    ASSERT_TRUE(scene.Level()->gameOver);
    if (pauseFirst) {
      // The pause comes 0.5 s into the 2 s delay. Two more seconds bring unscaled time to 2.5 s,
      // past the opening, while a delay on scaled time would stay at 0.5 s and the screen would
      // not open.
      scene.StepSeconds(0.5f);
      scene.Click(Panel("GamePanel/PauseButton"));
      ASSERT_EQ(Time::timeScale(), 0.0f);
      scene.StepSeconds(2.0f);
      EXPECT_TRUE(scene.Shown(Panel("LevelEndPanel"))) << "opens under the dialog";
    } else {
      // The limit is the 2 s delay plus a tenth of a second of slack.
      ASSERT_TRUE(scene.StepUntil([&] { return scene.Shown(Panel("LevelEndPanel")); }, 2.1f));
      scene.Click(Panel("GamePanel/PauseButton"));
    }
    EXPECT_TRUE(scene.Shown(Panel("PausePanel")));
    scene.Click(Panel("PausePanel/BtnContinue"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(scene.Shown(Panel("PausePanel")));
    EXPECT_TRUE(scene.Shown(Panel("GamePanel")));
    // An assertion that stops the test, because the click below needs this screen open.
    ASSERT_TRUE(scene.Shown(Panel("LevelEndPanel")));
    // The way on still works: the menu button leaves the battle.
    scene.Click(Panel("LevelEndPanel/BtnMenu"));
    scene.game().Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
  }
}

// ---- share to revive ------------------------------------------------------------

class ShareDialog : public BattleDialogs {
 protected:
  // Brings up the result screen that offers a revive: waits for the hero, remembers and kills him,
  // then waits out the delay before the screen opens. After a revive it can be called again and
  // remembers the new hero instead.
  void OpenOnDeadFace() {
    ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
    old = s.Hero();
    BattleScene::Kill(old);
    ASSERT_TRUE(s.StepUntil([&] { return s.Shown(Panel("LevelEndPanel")); }, 2.1f));
  }
  // The hero killed last. As long as s.Hero() still returns him nobody has been revived; a revive
  // brings a different object.
  game::HeroRagdoll* old = nullptr;
};

TEST_F(ShareDialog, WithoutAChannelTheShareFailsAndNoOneOffersIt) {
  ASSERT_TRUE(Enter());
  OpenOnDeadFace();
  EXPECT_FALSE(s.Shown(Panel("LevelEndPanel/BtnShare")));
  // With its button hidden, the dialog is opened through the root, which does not refuse, to reach
  // the failure answer.
  s.Ui()->ShowSharePanel();
  s.Click(Panel("SharePanel/BtnShare"));
  EXPECT_EQ(s.TextAt(Panel("MessagePanel/Title")), "<color=red>分享未成功</color>");
  EXPECT_TRUE(s.Shown(Panel("MessagePanel/ContinueGameBtn")));
  s.Click(Panel("MessagePanel/ContinueGameBtn"));
  // Dismissing the failure notice must not revive: the flag stays down and the dead hero is still
  // the current one.
  EXPECT_FALSE(BattleManager::Instance()->IsRelive);
  EXPECT_EQ(s.Hero(), old);
  // The dialog stays for another try, and closes by its own button.
  EXPECT_TRUE(s.Shown(Panel("SharePanel")));
  s.Click(Panel("SharePanel/BtnClose"));
  EXPECT_FALSE(s.Shown(Panel("SharePanel")));
}

TEST_F(ShareDialog, ASuccessfulShareRevivesOncePerBattle) {
  std::vector<SharePanel::ShareRequest> asked;
  std::function<void(int)> answer;
  // The channel stores the answer function and does not call it, so the test can look at the
  // dialog between the request and its result.
  SharePanel::SetShareChannel(
      [&](const SharePanel::ShareRequest& r, std::function<void(int)> done) {
        asked.push_back(r);
        answer = std::move(done);
      });
  LoginData::GetInstance().userID = 123456;
  ASSERT_TRUE(Enter());
  OpenOnDeadFace();
  // The share text quotes the score, so this 7 has to turn up in the text checked below.
  BattleManager::Instance()->battle->score = 7;
  s.Click(Panel("LevelEndPanel/BtnShare"));
  ASSERT_TRUE(s.Shown(Panel("SharePanel")));
  s.Click(Panel("SharePanel/BtnShare"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "魔性小游戏再度来袭，欢迎来战！");
  EXPECT_EQ(asked[0].text, "我在Quivra获得了7分。");
  EXPECT_EQ(asked[0].userID, 123456);
  EXPECT_EQ(asked[0].platformType, 23);
  EXPECT_EQ(asked[0].contentType, 2);
  // Nothing until the channel answers.
  EXPECT_FALSE(s.Shown(Panel("MessagePanel")));
  // Dropped here so that the list holds only what the answer and the revive cause.
  hostCalls.clear();
  answer(SharePanel::kShareSuccess);
  // The flag is up as soon as the channel answers, while the notice still has to be closed for the
  // revive to go ahead.
  EXPECT_TRUE(BattleManager::Instance()->IsRelive);
  EXPECT_EQ(s.TextAt(Panel("MessagePanel/Title")),
            "<color=#FF8C00>分享成功，关闭提示框复活。</color>");
  s.Click(Panel("MessagePanel/ContinueGameBtn"));
  EXPECT_FALSE(s.Shown(Panel("SharePanel")));
  EXPECT_FALSE(s.Shown(Panel("LevelEndPanel")));
  EXPECT_TRUE(s.Shown(Panel("GamePanel")));
  // The HUD's own trigger fires as it comes back; the host hears of the revive.
  ASSERT_FALSE(hostCalls.empty());
  // Only the last entry is compared, because the HUD's own call comes before it.
  EXPECT_EQ(hostCalls.back(), "FuHuo()");
  // Reviving makes a new hero and does not mend the old one. He may take some frames to come,
  // hence the null check and the wait.
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && s.Hero() != old; }, 1.0f));

  // The next death offers no share, and a share asked for all the same is refused.
  OpenOnDeadFace();
  EXPECT_FALSE(s.Shown(Panel("LevelEndPanel/BtnShare")));
  s.Ui()->ShowSharePanel();
  s.Click(Panel("SharePanel/BtnShare"));
  // Still one request: the refusal comes before the channel is asked.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(s.TextAt(Panel("MessagePanel/Title")), "本局已经复活，无法复活！");
  s.Click(Panel("MessagePanel/ContinueGameBtn"));
  // The remembered hero is now the revived one, killed a second time. The button that revived
  // before must leave him dead here.
  EXPECT_EQ(s.Hero(), old);
}

// The relive choice and the share dialog are both ways to revive: opening one closes
// the other, so they never lie one over the other.
TEST_F(ShareDialog, OneReviveDialogAtATime) {
  // A channel that never answers will do: having one makes the screen offer the share, and no
  // request is sent in this test.
  SharePanel::SetShareChannel([](const SharePanel::ShareRequest&, std::function<void(int)>) {});
  ASSERT_TRUE(Enter());
  OpenOnDeadFace();
  s.Click(Panel("LevelEndPanel/BtnRelive"));
  ASSERT_TRUE(s.Shown(Panel("LevelEndPanel/ReliveAdGoldPanel")));
  s.Click(Panel("LevelEndPanel/BtnShare"));
  EXPECT_TRUE(s.Shown(Panel("SharePanel")));
  EXPECT_FALSE(s.Shown(Panel("LevelEndPanel/ReliveAdGoldPanel")));
  EXPECT_TRUE(s.Shown(Panel("LevelEndPanel/BtnRelive"))) << "the face as it was";
  EXPECT_TRUE(s.Shown(Panel("LevelEndPanel/BtnMenu")));

  // The same in the other order, with the share dialog open first.
  s.Click(Panel("LevelEndPanel/BtnRelive"));
  EXPECT_TRUE(s.Shown(Panel("LevelEndPanel/ReliveAdGoldPanel")));
  EXPECT_FALSE(s.Shown(Panel("SharePanel")));
}

TEST_F(ShareDialog, AFailedOrCancelledShareLeavesTheBattleAsItWas) {
  // Answers from within the request itself, so the dialog also has to cope with a result that
  // arrives before the channel call returns.
  SharePanel::SetShareChannel([](const SharePanel::ShareRequest&, std::function<void(int)> done) {
    done(SharePanel::kShareFailed);
  });
  ASSERT_TRUE(Enter());
  OpenOnDeadFace();
  ASSERT_TRUE(s.Shown(Panel("LevelEndPanel/BtnShare")));
  EXPECT_FALSE(s.Shown(Panel("LevelEndPanel/BtnAddGold")));
  s.Click(Panel("LevelEndPanel/BtnShare"));
  s.Click(Panel("SharePanel/BtnShare"));
  EXPECT_EQ(s.TextAt(Panel("MessagePanel/Title")), "<color=red>分享未成功</color>");
  EXPECT_FALSE(BattleManager::Instance()->IsRelive);
  // Only the dead face offers it.
  s.EndPanel()->ShowFail(false);
  // The channel is still set and no revive has been used, so the button can only be missing
  // because of the face shown.
  EXPECT_FALSE(s.Shown(Panel("LevelEndPanel/BtnShare")));
}

// ---- the aiming hint -----------------------------------------------------------

TEST_F(BattleDialogs, APlayerWhoHasAimedNeverSeesTheHint) {
  ASSERT_TRUE(Enter(1));
  // The tests allow the hero 1 s to appear, so two seconds also catch a hint that would wait for
  // him.
  s.StepSeconds(2.0f);
  EXPECT_FALSE(s.Shown(Panel("TeachPanel")));
}

TEST_F(BattleDialogs, TheHandSweepsOverTheHeroUntilTheFirstAim) {
  ASSERT_TRUE(Enter(0));
  ASSERT_TRUE(s.Shown(Panel("TeachPanel")));
  TeachPanel* teach = s.Ui()->teachPanel.Get();
  Transform* hand = s.Find(Panel("TeachPanel/Hand"))->transform();
  s.StepSeconds(0.3f);
  // With no hero to point at yet, the hand has not left the origin.
  EXPECT_EQ(glm::vec2(hand->position()), glm::vec2(0.0f));
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));
  s.StepSeconds(0.5f);
  glm::vec3 hero = s.Hero()->transform()->position();
  // World to canvas: 50 by 30 units cover 1920 by 1080 pixels with the world origin in the middle,
  // and the hand aims 100 px left of the hero and 200 px below. A hero at (-10, 0) gives x = -384
  // + 960 - 100 = 476 and y = 540 - 200 = 340, with the sweep starting at x = 576.
  glm::vec2 target{hero.x * 1920 / 50 + 960 - 100, hero.y * 1080 / 30 + 540 - 200};
  EXPECT_NEAR(teach->_target.x, target.x, 1e-3f);
  EXPECT_NEAR(teach->_target.y, target.y, 1e-3f);
  EXPECT_EQ(teach->_from, teach->_target + glm::vec2(100, 0));
  // Leftwards over 100 px in 1.5 s, then back to the start.
  float x0 = hand->position().x;
  // About 0.5 s of the sweep has passed, so 0.75 s more ends near 1.25 s, short of the 1.5 s at
  // which the hand jumps back. That is why it must now be further left and still right of the
  // target.
  s.StepSeconds(0.75f);
  float x1 = hand->position().x;
  EXPECT_LT(x1, x0);
  EXPECT_GT(x1, teach->_target.x);
  EXPECT_FLOAT_EQ(hand->position().y, target.y);
  // A move to the right can only be the jump back, and 1.6 s is longer than a whole sweep, so one
  // must fall within it.
  ASSERT_TRUE(s.StepUntil([&] { return hand->position().x > x1 + 20; }, 1.6f));

  // The first draw hides it for good.
  s.Draw({-2.0f, -1.0f}, 0.3f);
  // The draw writes the same key that Enter presets, so a later battle opens as it does for a
  // player who has aimed before.
  EXPECT_EQ(Prefs::GetInt("teach", 0), 1);
  EXPECT_FALSE(s.Shown(Panel("TeachPanel")));
}

// ---- resources -------------------------------------------------------------------

TEST(BattleResources, EveryPathTheScreensNameLoads) {
  BattleScene s(OneLevel());
  // Boots without entering a battle, because the scene is loaded by hand below once the log
  // capture exists; messages from the load itself would be missed otherwise.
  ASSERT_TRUE(s.Boot());
  for (const char* path : {LevelEndPanel::kWinBanner, LevelEndPanel::kFailBanner})
    EXPECT_NE(Resources::Load<Sprite>(path), nullptr) << path;
  // The scene names the rest; it loads whole or not at all.
  LogCapture log;
  ASSERT_TRUE(s.game().LoadScene("Battle"));
  s.game().Step();
  // Levels rise with severity, so staying below Warning rules out errors as well.
  for (const auto& e : log.Entries()) EXPECT_LT(int(e.level), int(LogLevel::Warning)) << e.message;
}

}  // namespace
}  // namespace qv::game
