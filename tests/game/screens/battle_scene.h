#pragma once
// The real "Battle" scene in the headless harness: boot through the splash (the
// profile, the tables and the persistent managers), adjust the profile, open the
// battle. Fixture tables replace shipped ones by writing DataTable/<Name>.bytes into a
// content root searched first; their rows follow the shipped file's three header lines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/battle/battle_manager.h"
#include "game/battle/game_panel.h"
#include "game/battle/level_battle.h"
#include "game/combat/enemy_ragdoll.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/res_manager.h"
#include "game/data/table.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/net/login_data.h"
#include "game/platform/host.h"
#include "game/platform/sdk.h"
#include "game/screens/level_end_panel.h"
#include "game/screens/message_panel.h"
#include "game/screens/panel_manager.h"
#include "game/screens/share_panel.h"
#include "game/screens/ui_battle.h"

namespace qv::game::testing {

/// Rows for fixture tables, written under the shipped file's header lines, and scenes.
struct FixtureTables {
  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  std::vector<std::pair<std::string, std::string>> scenes;
  FixtureTables& Add(std::string name, std::vector<std::string> rows) {
    tables.emplace_back(std::move(name), std::move(rows));
    return *this;
  }
  FixtureTables& AddScene(std::string name, std::string json) {
    scenes.emplace_back(std::move(name), std::move(json));
    return *this;
  }
  /// A stand-in menu: the scene "Start" with one object, "StartMarker".
  FixtureTables& WithMenu() {
    return AddScene("Start", R"({"objects": [{"name": "StartMarker"}]})");
  }
};

/// A host that records every request (as "GameAD(3)"), posing as Android or not.
class RecordingHost : public PlatformHost {
 public:
  RecordingHost(std::vector<std::string>& calls, bool android) : calls_(calls), android_(android) {}
  bool IsAndroid() const override { return android_; }
  void CallStatic(std::string_view method, std::optional<int> arg) override {
    calls_.push_back(std::string(method) + "(" + (arg ? std::to_string(*arg) : "") + ")");
  }
  void CallInstance(std::string_view method, int arg) override {
    calls_.push_back("activity." + std::string(method) + "(" + std::to_string(arg) + ")");
  }

 private:
  std::vector<std::string>& calls_;
  bool android_;
};

/// A level row: id, enemies ("3;4;5"), EnemyExists, arrows, Coins, NextCoins. The hero
/// stands at (-9, -2.5) and the enemies in a 6-unit wide zone on the right.
inline std::string LevelRowText(int id, const std::string& enemies, int exists, int arrows,
                                int coins, int nextCoins, const std::string& name = "") {
  return std::to_string(id) + "," + (name.empty() ? "关卡" + std::to_string(id) : name) +
         ",-9;-2.5;0;0," + enemies + ",4;-2.5;9;0," + std::to_string(exists) + ",0;-100,1;1," +
         std::to_string(arrows) + "," + std::to_string(coins) + "," + std::to_string(nextCoins) +
         ",";
}

class BattleScene {
 public:
  explicit BattleScene(const FixtureTables& fixtures = {}, int width = 1920, int height = 1080) {
    Fresh();
    HeadlessDriver::Options o;
    o.bootScene = "Splash";
    o.width = width;
    o.height = height;
    if (!fixtures.tables.empty() || !fixtures.scenes.empty()) {
      root_ = std::filesystem::temp_directory_path() /
              ("quivra-battle-fixture-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter_++));
      std::filesystem::create_directories(root_ / "DataTable");
      std::filesystem::create_directories(root_ / "scenes");
      for (const auto& [name, rows] : fixtures.tables) WriteTable(name, rows);
      for (const auto& [name, json] : fixtures.scenes)
        std::ofstream(root_ / "scenes" / (name + ".json")) << json;
      o.frontRoots = {root_};
    }
    game_ = std::make_unique<HeadlessDriver>(o);
  }
  ~BattleScene() {
    game_.reset();
    Fresh();
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  HeadlessDriver& game() { return *game_; }

  /// Boots until the profile and the tables are in; `adjust` then edits the profile.
  bool Boot(const std::function<void(UserData&)>& adjust = {}) {
    if (!game_->ok()) return false;
    // The tables decode on the loader thread, in real time: frames alone may outrun it.
    auto ready = [] { return UserData::Instance().bLoaded && TableManager::Instance().IsLoaded(); };
    for (int i = 0; i < 1000 && !ready(); ++i) {
      game_->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ready()) return false;
    UserData& user = UserData::Instance();
    user.mode = BattleMode::LEVEL;
    user.isOpenReliveBtn = true;
    if (adjust) adjust(user);
    user.SaveData();
    return Preload();
  }

  /// Puts what the level's battle loads into the resource cache, so that its fighters
  /// arrive on the frame after they are asked for and the tests time the battle, not the
  /// loader thread.
  bool Preload() {
    const UserData& user = UserData::Instance();
    TableManager& tables = TableManager::Instance();
    std::vector<std::string> prefabs = {"Prefab/AimingLine", "Prefab/SupplyEffect",
                                        "Prefab/ReliveEffect", "Prefab/BoomEffect"};
    for (const char* blood : {"Blood01", "Blood02", "Blood03"}) {
      prefabs.push_back(std::string("Prefab/") + blood);
      prefabs.push_back(std::string("Prefab/") + blood + "Player");
    }
    std::vector<int> arrows = {user.arrowId};
    if (const HeroRow* hero = tables.HeroTable()->GetRow(user.heroId))
      prefabs.push_back(hero->PrefabPlatform);
    if (const LevelRow* level = tables.LevelTable()->GetRow(user.levelId))
      for (int id : level->EnemyList)
        if (const EnemyRow* enemy = tables.EnemyTable()->GetRow(id)) {
          prefabs.push_back(enemy->Prefab);
          arrows.push_back(enemy->ArrowId);
        }
    for (int id : arrows)
      if (const ArrowRow* arrow = tables.ArrowTable()->GetRow(id)) prefabs.push_back(arrow->Prefab);
    ResManager* res = ResManager::Instance();
    if (!res) return false;
    int waiting = 0;
    auto arrived = [&waiting](std::shared_ptr<Asset>) { --waiting; };
    for (const std::string& path : prefabs) {
      // A fixture may name an asset that is not there on purpose; it never arrives.
      if (!Resources::Resolve(path, {".prefab.json"})) continue;
      ++waiting;
      res->LoadAsync(path, AssetType::Of<Prefab>(), arrived);
    }
    for (const char* clip : {"AudioClip/shoot", "AudioClip/damage1", "AudioClip/damage2"}) {
      ++waiting;
      res->LoadAsync(clip, AssetType::Of<AudioClip>(), arrived);
    }
    for (int i = 0; i < 3000 && waiting > 0; ++i) {
      game_->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(waiting, 0) << "assets that never arrived";
    return waiting == 0;
  }

  /// Boots, opens "Battle" and runs its first frame.
  bool Enter(const std::function<void(UserData&)>& adjust = {}) {
    if (!Boot(adjust) || !game_->LoadScene("Battle")) return false;
    game_->Step();
    return UIBattle::Instance() && BattleManager::Instance();
  }

  LevelBattle* Level() const {
    BattleManager* m = BattleManager::Instance();
    return m ? dynamic_cast<LevelBattle*>(m->battle.Get()) : nullptr;
  }
  game::HeroRagdoll* Hero() const {
    BattleManager* m = BattleManager::Instance();
    return m ? m->HeroRagdoll() : nullptr;
  }
  /// Enemies standing on the field (the level's list).
  std::vector<EnemyRagdoll*> Enemies() const {
    std::vector<EnemyRagdoll*> out;
    if (LevelBattle* level = Level())
      for (const auto& h : level->EnemyList)
        if (EnemyRagdoll* e = h.Get()) out.push_back(e);
    return out;
  }
  UIBattle* Ui() const { return UIBattle::Instance(); }
  GamePanel* Hud() const { return Ui() ? Ui()->gamePanel.Get() : nullptr; }
  LevelEndPanel* EndPanel() const { return Ui() ? Ui()->levelEndPanel.Get() : nullptr; }
  MessagePanel* Message() const { return Ui() ? Ui()->messagePanel.Get() : nullptr; }

  GameObject* Find(const std::string& path) { return game_->Find(path); }
  bool Shown(const std::string& path) {
    GameObject* go = Find(path);
    return go && go->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) {
    GameObject* go = Find(path);
    auto* t = go ? go->GetComponent<ui::Text>() : nullptr;
    return t ? t->text : "<no text at " + path + ">";
  }
  /// Presses a shown button by its object path, as a player's click would.
  void Click(const std::string& path) {
    GameObject* go = Find(path);
    ASSERT_NE(go, nullptr) << path;
    ASSERT_TRUE(go->activeInHierarchy()) << path << " is hidden";
    auto* b = go->GetComponent<ui::Button>();
    ASSERT_NE(b, nullptr) << path;
    b->Press();
  }

  /// Steps until `done` holds, at most `seconds` of frames.
  bool StepUntil(const std::function<bool()>& done, float seconds) {
    return game_->StepUntil(done, seconds);
  }
  void StepSeconds(float s) { game_->StepSeconds(s); }

  /// Kills a fighter as an arrow does when its health runs out.
  static void Kill(Ragdoll* fighter) { fighter->Die(); }

  /// A player's draw: press at the screen centre, drag by `drag` world units over
  /// `seconds`, let go. Pixels per world unit of the battle camera at 1920 x 1080: 36.
  void Draw(glm::vec2 drag, float seconds = 1.0f) {
    glm::vec2 from{960.0f, 540.0f};
    game_->Drag(from, from + drag * 36.0f, seconds);
    game_->Step();
  }

  static void Fresh() {
    UserData::Instance().Reset();
    TableManager::Instance().Reset();
    LoginData::GetInstance().Reset();
    SDK::ResetState();
    PanelManager::ResetState();
    SharePanel::SetShareChannel({});
  }

 private:
  void WriteTable(const std::string& name, const std::vector<std::string>& rows) {
    std::ifstream shipped(std::filesystem::path(QV_SOURCE_DIR) / "content/tables" /
                          (name + ".csv"));
    std::string text, line;
    for (int i = 0; i < 3 && std::getline(shipped, line); ++i) text += line + "\n";
    for (const std::string& row : rows) text += row + "\n";
    std::vector<uint8_t> bytes = TableBase::Encrypt(TableBase::SourceToTableText(text));
    std::ofstream out(root_ / "DataTable" / (name + ".bytes"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::unique_ptr<HeadlessDriver> game_;
  std::filesystem::path root_;
  static inline int counter_ = 0;
};

}  // namespace qv::game::testing
