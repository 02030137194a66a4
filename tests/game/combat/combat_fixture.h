#pragma once
// The combat tests' battle: the fixture scene "CombatArena" (camera, services,
// ground, block, manager) with TestBattle attached, the fixture tables
// (tests/fixtures/combat/tables) stored as the game stores them, and helpers to
// place fighters and step the headless engine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/animator.h"
#include "engine/app/headless_driver.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/layers.h"
#include "engine/core/registry.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"
#include "game/battle/battle.h"
#include "game/battle/battle_manager.h"
#include "game/combat/arrow.h"
#include "game/combat/enemy_ragdoll.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/table.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game::combat_test {

/// Places what a test asks for and counts what the manager forwards.
class TestBattle : public Battle {
  QV_COMPONENT(TestBattle)

 public:
  int inits = 0, heroDeaths = 0, netPlayerDeaths = 0, floorHits = 0, birdHits = 0, noArrows = 0,
      supplies = 0;
  std::vector<Handle<EnemyRagdoll>> enemyDeaths;
  std::vector<Handle<Ragdoll>> appleHits;
  std::vector<bool> heroPlacedRelive;
  /// Unscaled time at which each enemy appeared.
  std::vector<double> enemyAppearedAt;

  glm::vec3 heroAt{-6, -2.5f, 0};
  int heroArrows = 9999;
  /// Where and which enemy NextEnemy places next.
  glm::vec3 enemyAt{4, -2.5f, 0};
  int enemyId = 2;

  void Init() override { ++inits; }
  void NextHero(bool bRelive) override {
    heroPlacedRelive.push_back(bRelive);
    glm::vec3 at = heroAt;
    PlaceHero(bRelive, heroArrows, [at] { return at; });
  }
  void NextEnemy() override {
    glm::vec3 at = enemyAt;
    Handle<TestBattle> me = this;
    PlaceEnemy(
        enemyId, [at] { return at; },
        [me](EnemyRagdoll*) {
          if (me) me->enemyAppearedAt.push_back(Time::unscaledTime());
        });
  }
  void Supply() override { ++supplies; }
  void OnHeroDie() override { ++heroDeaths; }
  void OnNetPlayerDie() override { ++netPlayerDeaths; }
  void OnEnemyDie(EnemyRagdoll* enemy) override { enemyDeaths.push_back(enemy); }
  void OnHeroNoArrow() override { ++noArrows; }
  void OnHitApple(Ragdoll* enemy) override { appleHits.push_back(enemy); }
  void OnHitFloor() override { ++floorHits; }
  void OnHitBird() override { ++birdHits; }

  using Battle::PlaceEnemy;
  using Battle::PlaceHero;
};

inline const ComponentRegistrar<TestBattle> kTestBattleRegistrar{};

/// Hosts the table loading routine.
class RoutineHost : public Component {};

inline std::filesystem::path FixtureDir() {
  return std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures/combat";
}

class CombatArena : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    tables_ = std::filesystem::path(QV_BINARY_DIR) / "test-tmp" /
              ("combat-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(tables_ / "DataTable");
    for (const auto& e : std::filesystem::directory_iterator(FixtureDir() / "tables")) {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      auto bytes = TableBase::Encrypt(TableBase::SourceToTableText(text.str()));
      std::ofstream out(tables_ / "DataTable" / (e.path().stem().string() + ".bytes"),
                        std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    HeadlessDriver::Options o;
    o.frontRoots = {tables_, FixtureDir()};
    // Small frames: the tests read the world, and software rendering costs by the pixel.
    o.width = width_;
    o.height = height_;
    game_ = std::make_unique<HeadlessDriver>(o);
    ASSERT_TRUE(game_->ok());

    UserData& user = UserData::Instance();
    user.Reset();
    user.mode = BattleMode::LEVEL;
    user.heroId = 1;
    user.arrowId = 1;
    TableManager::Instance().Reset();
    auto* host = GameObject::Create("TableLoader")->AddComponent<RoutineHost>();
    host->StartRoutine(TableManager::Instance().LoadDataAsync(host));
    ASSERT_TRUE(WaitFor([] { return TableManager::Instance().IsLoaded(); }));

    ASSERT_TRUE(game_->LoadScene("CombatArena"));
    game_->Step();  // the manager starts the battle
    battle_ = game_->Find("BattleManager")->GetComponent<TestBattle>();
    ASSERT_NE(battle_, nullptr);
    ASSERT_EQ(battle_->inits, 1);
    if (auto* rec = AudioDevice::Recorder()) rec->Clear();
  }

  void TearDown() override {
    game_.reset();
    TableManager::Instance().Reset();
    UserData::Instance().Reset();
    std::error_code ec;
    std::filesystem::remove_all(tables_, ec);
  }

  HeadlessDriver& game() { return *game_; }

  /// Steps frames until `done` holds. Asset loads finish on the loader thread, in
  /// real time, so the frames wait for it a little rather than racing past.
  bool WaitFor(const std::function<bool()>& done, double realSeconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < until) {
      game_->Step();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  }

  /// Places the hero (and waits for its assets: arrow template, blood, sounds).
  HeroRagdoll* PlaceHero(glm::vec3 at = {-6, -2.5f, 0}, int arrows = 9999) {
    battle_->heroAt = at;
    battle_->heroArrows = arrows;
    battle_->NextHero(false);
    HeroRagdoll* hero = nullptr;
    WaitFor([&] {
      hero = battle_->HeroRagdoll.Get();
      return hero && hero->arrowTemplate() && SoundsIn(hero);
    });
    return hero;
  }

  /// Places an enemy of the fixture table and waits until it can shoot and bleed.
  EnemyRagdoll* PlaceEnemy(int id, glm::vec3 at) {
    size_t before = battle_->EnemyList.size();
    battle_->enemyId = id;
    battle_->enemyAt = at;
    battle_->NextEnemy();
    EnemyRagdoll* enemy = nullptr;
    WaitFor([&] {
      if (battle_->EnemyList.size() <= before) return false;
      enemy = battle_->EnemyList.back().Get();
      return enemy && enemy->arrowTemplate() && SoundsIn(enemy);
    });
    return enemy;
  }

  static bool SoundsIn(const Ragdoll* r) {
    return r->soundShoot && r->soundDamage1 && r->soundDamage2;
  }

  /// Screen pixel of a world point through the main camera.
  static glm::vec2 Screen(glm::vec2 world) {
    return glm::vec2(Camera::main()->WorldToScreenPoint({world, 0}));
  }

  /// Live objects carrying an Arrow in flight or stuck.
  static std::vector<Arrow*> Arrows() {
    std::vector<Arrow*> out;
    for (GameObject* go : World::Current()->objects())
      if (auto* a = go->GetComponent<Arrow>(); a && !go->IsDestroyPending()) out.push_back(a);
    return out;
  }

  /// Live objects of that name.
  static int CountNamed(const std::string& name) {
    int n = 0;
    for (GameObject* go : World::Current()->objects())
      if (go->name == name && !go->IsDestroyPending()) ++n;
    return n;
  }

  /// Times the null audio backend started a clip of that name.
  static int Played(const std::string& clip) {
    int n = 0;
    if (auto* rec = AudioDevice::Recorder())
      for (const AudioEvent& e : rec->Events())
        if (e.kind == AudioEvent::Kind::Start && e.clip == clip) ++n;
    return n;
  }

  /// An arrow of the fighter's template, placed and launched by hand.
  Arrow* LaunchArrow(const Ragdoll* shooter, const char* layer, glm::vec2 at, float degrees,
                     float force, const ArrowRow* row = nullptr) {
    GameObject* go = Instantiate(*shooter->arrowTemplate());
    go->SetLayer(std::string_view(layer));
    go->transform()->SetPosition({at, 0});
    go->transform()->SetEulerAngles({0, 0, degrees});
    auto* arrow = go->GetComponent<Arrow>();
    float rad = glm::radians(degrees);
    arrow->Shoot(force * glm::vec2(std::cos(rad), std::sin(rad)));
    arrow->Data = row ? row : shooter->arrowRow();
    return arrow;
  }

  static const ArrowRow* ArrowRowOf(int id) {
    return TableManager::Instance().ArrowTable()->GetRow(id);
  }

  int width_ = 320, height_ = 180;
  std::unique_ptr<HeadlessDriver> game_;
  TestBattle* battle_ = nullptr;
  std::filesystem::path tables_;
};

}  // namespace qv::game::combat_test
