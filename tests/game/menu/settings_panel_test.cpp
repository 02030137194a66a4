// The menu's comfort settings: each switch and volume does what it says at once, shows
// its state, and is still there after the game restarts.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/ui/text.h"
#include "game/data/audio_manager.h"
#include "engine/core/resources.h"
#include "game/data/comfort.h"
#include "game/data/language.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

// Drives the menu's settings dialog by taps and reads the results from the engine's static state,
// the audio manager and the row texts. A test boots through Start, and to imitate a restart it
// drops the game, calls Fresh and boots again on the same profile directory. Statics outlive the
// game object, so they are reset between such boots and again after each test.
class SettingsPanelTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's saved
    // settings.
    profile_ =
        std::filesystem::temp_directory_path() / ("qv-settings-" + std::to_string(::getpid()));
    // A leftover directory from an earlier process with the same id would break the checks on
    // default values.
    std::filesystem::remove_all(profile_);
  }
  void TearDown() override {
    MenuTest::TearDown();
    // These three are static and would carry large text or English into the next test of this
    // process.
    ui::Text::SetTextScale(1.0f);
    ui::Text::SetTranslator({});
    Resources::SetVariant("");
    std::filesystem::remove_all(profile_);
  }
  // A failed ASSERT in a helper leaves only that helper, so Start checks before opening the menu
  // and callers must check again after it.
  void Start() {
    HeadlessDriver::Options o = Options();
    o.dataDir = profile_;
    Boot(std::move(o));
    if (HasFatalFailure()) return;
    OpenMenu();
  }
  static constexpr const char* kRows = "SettingsPanel/Dialog/Rows/";
  std::filesystem::path profile_;
};

TEST_F(SettingsPanelTest, EachSettingActsAtOnceAndOutlivesARestart) {
  Start();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(Shown("SettingsPanel/Dialog"));
  Tap("MenuPanel/Roof/ButtonSettings");
  ASSERT_TRUE(Shown("SettingsPanel/Dialog"));
  const std::string rows = kRows;
  for (const char* row : {"LargeText", "Palette", "Motion"})
    EXPECT_EQ(TextOf(rows + row + "/Switch/Text"), "关") << row;
  EXPECT_EQ(TextOf(rows + "Music/Value"), "100%");

  // What each one changes, right away.
  Tap(rows + "LargeText/Switch");
  EXPECT_FLOAT_EQ(ui::Text::textScale(), Comfort::kLargeTextScale);
  Tap(rows + "Palette/Switch");
  EXPECT_TRUE(Comfort::SafePalette());
  Tap(rows + "Motion/Switch");
  EXPECT_TRUE(Comfort::ReducedMotion());
  // Each tap moves the volume by a tenth: 100% goes to 90%, then 80%, read below as 0.8.
  Tap(rows + "Music/Down");
  Tap(rows + "Music/Down");
  AudioManager* audio = AudioManager::Instance();
  ASSERT_NE(audio, nullptr);
  EXPECT_FLOAT_EQ(audio->musicVolume(), 0.8f);
  // The default source may be absent; the volume is checked on it only when it exists.
  if (AudioSource* music = audio->DefaultMusicSource.Get()) {
    EXPECT_FLOAT_EQ(music->volume, 0.8f);
  }
  // Ten steps cover the full range, so twelve run past its end. The single Up that follows must
  // give 10%, which shows the extra taps were not stored as a negative volume.
  for (int i = 0; i < 12; ++i) Tap(rows + "Sound/Down");  // stops at silence
  EXPECT_FLOAT_EQ(audio->soundVolume(), 0.0f);
  Tap(rows + "Sound/Up");
  EXPECT_EQ(TextOf(rows + "Music/Value"), "80%");
  EXPECT_EQ(TextOf(rows + "Sound/Value"), "10%");
  for (const char* row : {"LargeText", "Palette", "Motion"})
    EXPECT_EQ(TextOf(rows + row + "/Switch/Text"), "开") << row;
  Tap("SettingsPanel/Dialog/Close");
  EXPECT_FALSE(Shown("SettingsPanel/Dialog"));

  // A restart on the same profile.
  game.reset();
  Fresh();
  // The large scale would survive the restart by itself; back at 1, it can only return through the
  // saved setting.
  ui::Text::SetTextScale(1.0f);
  Start();
  if (HasFatalFailure()) return;
  EXPECT_FLOAT_EQ(ui::Text::textScale(), Comfort::kLargeTextScale);
  ASSERT_NE(AudioManager::Instance(), nullptr);
  EXPECT_FLOAT_EQ(AudioManager::Instance()->musicVolume(), 0.8f);
  EXPECT_FLOAT_EQ(AudioManager::Instance()->soundVolume(), 0.1f);
  Tap("MenuPanel/Roof/ButtonSettings");
  EXPECT_EQ(TextOf(rows + "Music/Value"), "80%");
  EXPECT_EQ(TextOf(rows + "Palette/Switch/Text"), "开");
}

TEST_F(SettingsPanelTest, TheLanguageSwitchTurnsTheWholeMenuToEnglishAndBack) {
  Start();
  if (HasFatalFailure()) return;
  // Reads the text as displayed, after translation, while TextOf gives the text kept in the
  // layout. A missing object yields its path, so the failed comparison names it.
  auto shown = [this](const std::string& path) {
    GameObject* go = Find(path);
    auto* t = go ? go->GetComponent<ui::Text>() : nullptr;
    return t ? t->shownText() : "<no text at " + path + ">";
  };
  const std::string rows = kRows;
  Tap("MenuPanel/Roof/ButtonSettings");
  EXPECT_FALSE(Language::IsEnglish()) << "headless runs start in Chinese";
  EXPECT_EQ(shown(rows + "Language/Switch/Text"), "中文");
  EXPECT_EQ(shown(rows + "LargeText/Label"), "大号字体");

  Tap(rows + "Language/Switch");
  EXPECT_TRUE(Language::IsEnglish());
  EXPECT_EQ(Resources::variant(), "en") << "pictures with words load their English files";
  EXPECT_EQ(shown(rows + "Language/Switch/Text"), "English");
  EXPECT_EQ(shown(rows + "LargeText/Label"), "Large Text");
  EXPECT_EQ(shown(rows + "LargeText/Switch/Text"), "Off");
  EXPECT_EQ(TextOf(rows + "LargeText/Label"), "大号字体") << "the layout keeps its Chinese";

  // Kept for the next start.
  game.reset();
  Fresh();
  // Without the old translator, the English label below has to come from the saved choice.
  ui::Text::SetTranslator({});
  Start();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(Language::IsEnglish());
  Tap("MenuPanel/Roof/ButtonSettings");
  EXPECT_EQ(shown(rows + "Music/Label"), "Music");
  Tap(rows + "Language/Switch");
  EXPECT_FALSE(Language::IsEnglish());
  EXPECT_EQ(shown(rows + "Music/Label"), "音乐音量");
  EXPECT_EQ(Resources::variant(), "");
}

TEST_F(SettingsPanelTest, TheBackKeyClosesTheSettingsBeforeAskingToQuit) {
  Start();
  if (HasFatalFailure()) return;
  Tap("MenuPanel/Roof/ButtonSettings");
  ASSERT_TRUE(Shown("SettingsPanel/Dialog"));
  game->Key(KeyCode::Escape);
  // The key takes effect in the next frame, so each press needs its own step before the panels are
  // checked.
  game->Step();
  EXPECT_FALSE(Shown("SettingsPanel/Dialog"));
  EXPECT_FALSE(Shown("QuitPanel"));
  game->Key(KeyCode::Escape);
  game->Step();
  EXPECT_TRUE(Shown("QuitPanel"));
}

}  // namespace
}  // namespace qv::game::menu_test
