#pragma once
// The menu tests' world: the splash's persistent objects (profile, tables, resource cache,
// sound, payment bridge) from a fixture scene, then the real "Start" scene, with helpers
// that press the menu's buttons where a player would (a tap on the button's centre).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/prefs.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/combat/coins_container.h"
#include "game/data/table.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/menu/network_reachability.h"
#include "game/menu/ui_start.h"
#include "game/net/login_data.h"
#include "game/platform/sdk.h"

namespace qv::game::menu_test {

inline std::filesystem::path MenuFixtures() {
  return std::filesystem::path(QV_SOURCE_DIR) / "tests/game/menu/fixtures";
}

/// A content root holding data tables cut from the shipped ones: the first `rows` rows of
/// each named table, stored as the game stores them. Removed with the object.
class TableRoot {
 public:
  TableRoot() {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("qv-menu-tables-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(dir_ / "DataTable");
  }
  ~TableRoot() { std::filesystem::remove_all(dir_); }
  TableRoot(const TableRoot&) = delete;
  TableRoot& operator=(const TableRoot&) = delete;

  /// Keeps the header and the first `rows` data lines of content/tables/<name>.csv.
  void Cut(const std::string& name, int rows) {
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "content/tables" / (name + ".csv"));
    std::string line, kept;
    int n = 0;
    while (std::getline(in, line) && n < int(TableBase::kHeaderLines) + rows) {
      kept += line + "\n";
      ++n;
    }
    auto bytes = TableBase::Encrypt(TableBase::SourceToTableText(kept));
    std::ofstream out(dir_ / "DataTable" / (name + ".bytes"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

class MenuTest : public ::testing::Test {
 protected:
  static void Fresh() {
    UserData::Instance().Reset();
    TableManager::Instance().Reset();
    LoginData::GetInstance().Reset();
    SDK::ResetState();
    // The promotion pop-up covers the menu when it comes back; its own tests switch it on.
    SDK::tuisong = 0;
    NetworkReachability::SetOverrideForTesting(std::nullopt);
    Clock::Reset();
  }
  void SetUp() override { Fresh(); }
  void TearDown() override {
    game.reset();
    Fresh();
  }

  static HeadlessDriver::Options Options(int width = 1920, int height = 1080) {
    HeadlessDriver::Options o;
    o.width = width;
    o.height = height;
    o.frontRoots = {MenuFixtures()};
    // A player past the tutorial: its panels would cover the menu on a fresh profile.
    o.setInts.emplace_back("guide", 1);
    return o;
  }

  /// Starts the engine with the boot objects and waits for the tables. The profile is
  /// loaded by then: change it before OpenMenu to start the menu from that state.
  void Boot(HeadlessDriver::Options o = Options()) {
    game = std::make_unique<HeadlessDriver>(std::move(o));
    ASSERT_TRUE(game->ok());
    ASSERT_TRUE(game->LoadScene("MenuBoot"));
    ASSERT_TRUE(WaitFor([] { return TableManager::Instance().IsLoaded(); }));
  }

  /// Steps frames until `done` holds, giving the loader threads real time between frames
  /// (asynchronous loads finish on the worker, whatever the frame count says).
  bool WaitFor(const std::function<bool()>& done, double realSeconds = 10.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      game->Step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  }

  /// Opens the real menu scene and runs its first frame.
  void OpenMenu() {
    ASSERT_TRUE(game->LoadScene("Start"));
    game->Step();
    menu = UIStart::Instance();
    ASSERT_NE(menu, nullptr);
  }

  void BootMenu() {
    Boot();
    if (HasFatalFailure()) return;
    OpenMenu();
  }

  GameObject* Find(const std::string& path) const { return game->Find("UIStartAdded/" + path); }

  bool Shown(const std::string& path) const {
    GameObject* go = Find(path);
    return go && go->activeInHierarchy();
  }

  std::string TextOf(const std::string& path) const {
    GameObject* go = Find(path);
    auto* t = go ? go->GetComponent<ui::Text>() : nullptr;
    return t ? t->text : "<no text at " + path + ">";
  }

  /// The number the first coin bar shows, read back from its digit sprites (-1: none).
  int CoinBar() const {
    if (!menu || menu->coinList.empty() || !menu->coinList[0]) return -1;
    const auto& golds = menu->coinList[0]->golds();
    std::string digits;
    for (size_t i = golds.size(); i-- > 0;) {
      ui::Image* image = golds[i].Get();
      if (!image || !image->gameObject()->activeSelf() || !image->sprite) break;
      digits += image->sprite->path.back();
    }
    return digits.empty() ? -1 : std::stoi(digits);
  }

  /// A player's tap on the centre of the control, then one frame for what it starts.
  void Tap(const std::string& path) {
    GameObject* go = Find(path);
    ASSERT_NE(go, nullptr) << path;
    ASSERT_TRUE(go->activeInHierarchy()) << path << " is hidden";
    auto* rt = go->GetComponent<ui::RectTransform>();
    ASSERT_NE(rt, nullptr) << path;
    game->Tap(rt->ScreenCenter());
    game->Step();
  }

  /// Steps until the routine-built list under `content` has `count` items (template excluded).
  bool WaitForItems(const std::string& content, int count, float seconds = 3.0f) {
    return game->StepUntil(
        [&] {
          GameObject* c = Find(content);
          return c && c->transform()->childCount() - 1 >= count;
        },
        seconds);
  }

  /// The clones under a list's content (child 0 is the hidden template).
  std::vector<GameObject*> Items(const std::string& content) const {
    std::vector<GameObject*> out;
    GameObject* c = Find(content);
    if (!c) return out;
    for (int i = 1; i < c->transform()->childCount(); ++i) {
      GameObject* go = c->transform()->GetChild(i)->gameObject();
      if (!go->IsDestroyPending()) out.push_back(go);
    }
    return out;
  }

  /// Number of one-shot plays of the click since the recorder was last cleared.
  static int Clicks() {
    int n = 0;
    for (const auto& e : AudioDevice::Recorder()->Events())
      if (e.kind == AudioEvent::Kind::Start && e.oneShot && e.clip == "click") ++n;
    return n;
  }
  static void ClearSounds() { AudioDevice::Recorder()->Clear(); }

  std::unique_ptr<HeadlessDriver> game;
  UIStart* menu = nullptr;
};

}  // namespace qv::game::menu_test
