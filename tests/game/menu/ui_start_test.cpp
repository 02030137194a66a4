// The menu shell through the real "Start" scene: mode locks, the coin displays, the
// nickname, the message dialog, the way back between panels, the sound switch, the
// information picture and starting a battle.
#include "game/menu/ui_start.h"

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/ui/raw_image.h"
#include "game/combat/coins_container.h"
#include "game/data/audio_manager.h"
#include "game/platform/host.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

// A mode opens when maxLevel is above its threshold, not when it equals it: maxLevel 10 means that
// level 10 can be played but is not yet cleared. Each case boots its own game and tries the four
// modes in turn, dismissing the dialog or going back so that the next mode starts from the main
// panel.
TEST_F(MenuTest, ModesOpenOneLevelAfterTheirThreshold) {
  struct Case {
    int maxLevel;
    bool endless, pvp, hunter, apple;  // locked?
  };
  // The values come in pairs around the thresholds 10, 15 and 20, the last locked value and the
  // first open one.
  const Case cases[] = {
      {10, true, true, true, true},    {11, false, true, false, true},
      {15, false, true, false, true},  {16, false, false, false, true},
      {20, false, false, false, true}, {21, false, false, false, false},
  };
  const struct {
    const char* name;
    const char* message;
    BattleMode mode;
    // A pointer to member names the column of Case that belongs to the mode, so one loop can read
    // the expected lock of any mode.
    bool Case::*locked;
  } modes[] = {
      {"Endless", "打通第十个关卡就可以解锁无尽模式啦。", BattleMode::ENDLESS, &Case::endless},
      {"PVP", "打通第十五个关卡就可以解锁对战模式啦。", BattleMode::PVP, &Case::pvp},
      {"Hunter", "打通第十个关卡就可以解锁猎手模式啦。", BattleMode::HUNTER, &Case::hunter},
      {"Apple", "打通第二十个关卡就可以解锁打靶模式啦。", BattleMode::APPLE, &Case::apple},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("maxLevel " + std::to_string(c.maxLevel));
    Fresh();
    Boot();
    UserData::Instance().maxLevel = c.maxLevel;
    OpenMenu();
    for (const auto& m : modes) {
      SCOPED_TRACE(m.name);
      const bool locked = c.*(m.locked);
      const std::string button = std::string("MenuPanel/SelectMode/") + m.name;
      // The menu's marker and the lock widget's veil agree.
      EXPECT_EQ(Shown(button + "/lock"), locked);
      EXPECT_EQ(Shown(button + "/Image"), locked);
      ClearSounds();
      // LEVEL is none of the four modes tried here, so a tap that changes the mode shows, and so
      // does a locked one that should not.
      UserData::Instance().mode = BattleMode::LEVEL;
      Tap(button);
      if (locked) {
        EXPECT_TRUE(Shown("MessagePanel"));
        EXPECT_EQ(TextOf("MessagePanel/TextMessage"), m.message);
        EXPECT_TRUE(Shown("MenuPanel"));
        EXPECT_EQ(UserData::Instance().mode, BattleMode::LEVEL);
        EXPECT_EQ(Clicks(), 0) << "a locked mode makes no click";
        Tap("MessagePanel/ButtonOK");
      } else {
        EXPECT_TRUE(Shown("HeroPanel"));
        EXPECT_FALSE(Shown("MenuPanel"));
        EXPECT_EQ(UserData::Instance().mode, m.mode);
        EXPECT_EQ(Clicks(), 1);
        Tap("HeroPanel/Bg/ButtonBack");
        // Outside the level mode the way home takes one frame more.
        game->Step();
        EXPECT_TRUE(Shown("MenuPanel"));
      }
    }
    game.reset();
  }
}

TEST_F(MenuTest, CoinDisplaysPutTheLeadingDigitInTheLastImage) {
  BootMenu();
  struct Case {
    int coins;
    const char* digits;  // golds[0] .. golds[4]; '-' hidden
  };
  // The strings read from golds[0] to golds[4], so the number stands reversed: 123 puts 3, 2, 1
  // into the images 2, 3 and 4 and hides the first two. 10000 becomes "00001". Numbers above 99999
  // are drawn as 99999, negative ones as a single 0.
  const Case cases[] = {
      {123, "--321"}, {99999, "99999"}, {100000, "99999"}, {-5, "----0"},
      {0, "----0"},   {7, "----7"},     {10000, "00001"},  {99998, "89999"},
  };
  ASSERT_EQ(menu->coinList.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    UserData::Instance().coins = c.coins;
    menu->SetCoins(c.coins);
    for (const auto& container : menu->coinList) {
      ASSERT_TRUE(container);
      const auto& golds = container->golds();
      // A container may have more images; the test reads the first five.
      ASSERT_GE(golds.size(), 5u);
      for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("golds[" + std::to_string(i) + "] of " + container->gameObject()->name);
        ui::Image* image = golds[i].Get();
        ASSERT_NE(image, nullptr);
        const char want = c.digits[i];
        EXPECT_EQ(image->gameObject()->activeSelf(), want != '-');
        // A hidden image may keep an old sprite, so its path is not looked at.
        if (want != '-') {
          ASSERT_TRUE(image->sprite);
          EXPECT_EQ(image->sprite->path, std::string("Texture2D/Level_g") + want);
        }
      }
    }
    // The display caps the number; the balance stays what it is.
    EXPECT_EQ(UserData::Instance().coins, c.coins);
  }
}

TEST_F(MenuTest, OpeningShowsTheProfile) {
  Boot();
  UserData& user = UserData::Instance();
  user.bestScore = 345;
  user.coins = 88;
  // Set to false so that the check after opening proves that the menu turns it on.
  user.isOpenReliveBtn = false;
  OpenMenu();
  EXPECT_TRUE(Shown("MenuPanel"));
  EXPECT_TRUE(Shown("ModePanel")) << "the coin bar rides with the main panel";
  for (const char* hidden :
       {"LevelPanel", "HeroPanel", "ArrowPanel", "StorePanel", "RankPanel", "SignViewPanel",
        "MessagePanel", "ConfirmPanel", "BuyHeroArrowPanel", "InfoPanel", "GetGoldGift1Panel",
        "GetGoldGift2Panel", "NickNamePanel"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  EXPECT_EQ(TextOf("MenuPanel/TextBest"), "最高得分: 345");
  EXPECT_EQ(TextOf("MenuPanel/Roof/nickName/Text"), "未登录！");
  EXPECT_TRUE(user.isOpenReliveBtn);
  ASSERT_TRUE(menu->coinList[0]);
  // The leading digit of 88 sits in the last image.
  EXPECT_EQ(menu->coinList[0]->golds()[4]->sprite->path, "Texture2D/Level_g8");
  // Rankings, share and both gifts are on the main panel.
  for (const char* online : {"MenuPanel/Roof/ButtonRank", "MenuPanel/ButtonShare",
                             "MenuPanel/leftMiddle/GoldGift1", "MenuPanel/leftMiddle/GoldGift2"})
    EXPECT_TRUE(Shown(online)) << online;
  EXPECT_TRUE(AudioManager::Instance()->IsPlayingMusic(menu->backMusic));

  game->Step();
  // The name is read when the menu opens, so it takes a new visit to replace the text for a player
  // without one.
  Prefs::SetString("NICKNAME", "神射手");
  OpenMenu();
  EXPECT_EQ(TextOf("MenuPanel/Roof/nickName/Text"), "神射手");
}

// The dialog keeps its callback after it closes. Only the next ShowMessage replaces it, and an
// empty callback counts as a replacement.
TEST_F(MenuTest, AMessageCallbackRunsOnEveryAcknowledgementUntilReplaced) {
  BootMenu();
  int calls = 0;
  menu->ShowMessage("<color=red>购买失败。</color>", [&calls] { ++calls; });
  EXPECT_TRUE(Shown("MessagePanel"));
  EXPECT_EQ(TextOf("MessagePanel/TextMessage"), "<color=red>购买失败。</color>");
  ClearSounds();
  Tap("MessagePanel/ButtonOK");
  EXPECT_FALSE(Shown("MessagePanel"));
  EXPECT_EQ(calls, 1);
  // The dialog comes up again (another step shows it) and is acknowledged again.
  Find("MessagePanel")->SetActive(true);
  Tap("MessagePanel/ButtonOK");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Clicks(), 2);
  // The empty callback has to be accepted by the button as well: the dialog closes and the count
  // stays at 2.
  menu->ShowMessage("下一条", {});
  Tap("MessagePanel/ButtonOK");
  EXPECT_EQ(calls, 2);
}

TEST_F(MenuTest, HeroPanelBackLeadsToTheLevelsInLevelModeAndHomeOtherwise) {
  Boot();
  UserData& user = UserData::Instance();
  // Above the threshold of 10, so the hunter mode is open for the second half of the test.
  user.maxLevel = 12;
  // Id 3 is owned and 5 is not, so the two choices part in the start routine: the hero falls back
  // to -1 and the arrow stays.
  user.items = {3};
  user.heroId = 5;  // not owned: the start routine drops it
  user.arrowId = 3;
  OpenMenu();

  Tap("MenuPanel/SelectMode/Level");
  EXPECT_TRUE(Shown("LevelPanel"));
  Tap("LevelPanel/Bg/ButtonHero");
  EXPECT_TRUE(Shown("HeroPanel"));
  Tap("HeroPanel/Bg/ButtonBack");
  EXPECT_TRUE(Shown("LevelPanel"));
  EXPECT_FALSE(Shown("HeroPanel"));
  Tap("LevelPanel/Bg/ButtonBack");
  EXPECT_TRUE(Shown("MenuPanel"));

  // Any mode but the level mode would do here; it makes the same back button lead home instead of
  // to the levels.
  Tap("MenuPanel/SelectMode/Hunter");
  EXPECT_TRUE(Shown("HeroPanel"));
  GameObject* back = Find("HeroPanel/Bg/ButtonBack");
  game->Tap(back->GetComponent<ui::RectTransform>()->ScreenCenter());
  // The start routine waits a frame before it goes home.
  EXPECT_FALSE(menu->modeBtn->interactable);
  EXPECT_FALSE(Shown("MenuPanel"));
  game->Step();
  EXPECT_TRUE(Shown("MenuPanel"));
  EXPECT_FALSE(Shown("HeroPanel"));
  EXPECT_TRUE(menu->modeBtn->interactable);
  EXPECT_EQ(user.heroId, -1);
  EXPECT_EQ(user.arrowId, 3);
}

TEST_F(MenuTest, StartSavesAndLoadsTheBattleAndPvpNeedsANetwork) {
  Boot();
  UserData& user = UserData::Instance();
  // The lowest maxLevel that opens the PVP mode.
  user.maxLevel = 16;
  user.coins = 77;
  OpenMenu();
  Tap("MenuPanel/SelectMode/PVP");
  Tap("HeroPanel/Bg/ButtonArrow");
  ASSERT_TRUE(Shown("ArrowPanel"));

  // The first start is refused for want of a network, yet the coins and the mode are already
  // stored.
  NetworkReachability::SetOverrideForTesting(false);
  Tap("ArrowPanel/Bg/ButtonStart");
  EXPECT_EQ(Prefs::GetInt("Coins", -1), 77) << "saved before anything else";
  EXPECT_EQ(Prefs::GetInt(UserData::UserKey("Mode"), -1), int(BattleMode::PVP));
  EXPECT_TRUE(Shown("MessagePanel"));
  EXPECT_EQ(TextOf("MessagePanel/TextMessage"), "请先连接网络再进行PVP游戏！！");
  // A scene load would take effect in this step, so the check after it proves that none was asked
  // for.
  game->Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
  Tap("MessagePanel/ButtonOK");

  NetworkReachability::SetOverrideForTesting(true);
  Tap("ArrowPanel/Bg/ButtonStart");
  game->Step();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Battle");
  // The menu belongs to the "Start" scene and its instance goes with it.
  EXPECT_EQ(UIStart::Instance(), nullptr);
}

// The switch is on when sound is not muted, so its state is the reverse of the stored flag. Music
// stops when muted and the same track plays again afterwards.
TEST_F(MenuTest, TheSoundSwitchMutesSoundAndMusicTogether) {
  BootMenu();
  AudioManager* audio = AudioManager::Instance();
  auto* toggle = Find("MenuPanel/Roof/ToggleSound")->GetComponent<ui::Toggle>();
  EXPECT_TRUE(toggle->isOn());
  Tap("MenuPanel/Roof/ToggleSound");
  EXPECT_FALSE(toggle->isOn());
  EXPECT_TRUE(audio->SoundMute());
  EXPECT_TRUE(audio->MusicMute());
  EXPECT_FALSE(audio->IsPlayingMusic(menu->backMusic));
  EXPECT_EQ(Prefs::GetInt("SoundMute", 0), 1);
  Tap("MenuPanel/Roof/ToggleSound");
  EXPECT_FALSE(audio->SoundMute());
  EXPECT_TRUE(audio->IsPlayingMusic(menu->backMusic));

  // A muted player finds the switch off the next time.
  audio->SetSoundMute(true);
  OpenMenu();
  EXPECT_FALSE(Find("MenuPanel/Roof/ToggleSound")->GetComponent<ui::Toggle>()->isOn());
}

TEST_F(MenuTest, TheInformationPanelShowsTheInstalledPicture) {
  BootMenu();
  auto* picture = Find("InfoPanel/RawImage")->GetComponent<ui::RawImage>();
  // The picture arrives some frames after the menu opens, without the panel having been shown, so
  // the test waits for the texture first.
  ASSERT_TRUE(WaitFor([picture] { return picture->texture != nullptr; }, 5.0));
  EXPECT_GT(picture->texture->width(), 0);
  Tap("MenuPanel/Roof/ButtonInfo");
  EXPECT_TRUE(Shown("InfoPanel"));
  Tap("InfoPanel/Close");
  EXPECT_FALSE(Shown("InfoPanel"));
}

// A host that notes the names of the calls it gets and answers the platform question as told. SDK
// takes ownership of it, so the names go to a vector that the test keeps. That vector has to
// outlive the host, which is why the tests set the host back to null before they end.
class QuitRecorder : public PlatformHost {
 public:
  QuitRecorder(std::vector<std::string>& calls, bool android) : calls_(calls), android_(android) {}
  bool IsAndroid() const override { return android_; }
  void CallStatic(std::string_view method, std::optional<int>) override {
    // The name is copied into a string, because a view need not stay valid after the call.
    calls_.emplace_back(method);
  }
  void CallInstance(std::string_view method, int) override { calls_.emplace_back(method); }

 private:
  std::vector<std::string>& calls_;
  bool android_;
};

TEST_F(MenuTest, TheQuitButtonAsksTheHostForItsQuitDialog) {
  BootMenu();
  std::vector<std::string> calls;
  SDK::SetHost(std::make_unique<QuitRecorder>(calls, true));
  Tap("MenuPanel/Roof/ButtonQuite");
  // Android's host asks in its own dialog.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "QuiteGame"), 1);
  EXPECT_FALSE(Shown("QuitPanel"));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
  SDK::SetHost(nullptr);
}

TEST_F(MenuTest, OnTheDesktopQuitAsksFirstAndCancelKeepsTheGame) {
  BootMenu();
  std::vector<std::string> calls;
  SDK::SetHost(std::make_unique<QuitRecorder>(calls, false));
  Tap("MenuPanel/Roof/ButtonQuite");
  EXPECT_TRUE(Shown("QuitPanel"));
  EXPECT_EQ(Find("QuitPanel/Text")->GetComponent<ui::Text>()->text, "确定要退出游戏吗？");
  // Opening the dialog must not reach the host yet.
  EXPECT_TRUE(calls.empty());

  Tap("QuitPanel/ButtonCancel");
  EXPECT_FALSE(Shown("QuitPanel"));
  // A step lets a quit request from the cancel button show itself before the check.
  game->Step();
  EXPECT_FALSE(World::Current()->quitRequested());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");

  Tap("MenuPanel/Roof/ButtonQuite");
  Tap("QuitPanel/ButtonQuit");
  // Off Android the confirmed quit still goes to the host, and the world is asked to end as well.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "QuiteGame"), 1);
  EXPECT_TRUE(World::Current()->quitRequested());
  SDK::SetHost(nullptr);
}

}  // namespace
}  // namespace qv::game::menu_test
