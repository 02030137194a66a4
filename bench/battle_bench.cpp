// A battle frame in the real "Battle" scene: campaign level 17 (three enemies on the
// field at once) with the hero — four rag dolls — 100 arrows kept in flight across the
// field, the enemies drawing and loosing on their own timers, and the HUD. One
// iteration is one headless frame of 0.02 s, so that each has exactly one physics step
// (at 60 frames a second only five frames in six have one): input, every component's
// update, the physics step with its contacts, tweens, animators, routines and the UI's
// event pass; nothing is drawn. Budget: 1 ms. The resident memory of the process is reported as
// rss_MB once the battle is running (budget 200 MB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/prefab.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "game/battle/battle_manager.h"
#include "game/battle/level_battle.h"
#include "game/combat/arrow.h"
#include "game/combat/enemy_ragdoll.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game {
namespace {

constexpr int kArrows = 100;
constexpr int kLevel = 17;

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

int ArrowsInFlight() {
  int n = 0;
  for (GameObject* go : World::Current()->objects())
    if (auto* a = go->GetComponent<Arrow>(); a && !a->isHingeJoint && !go->IsDestroyPending()) ++n;
  return n;
}

// An arrow loosed from the left half of the field, rising 20 to 60 degrees, strong
// enough to cross it: most fall among the enemies or beyond, some stick in them.
void LooseOne(const Prefab& arrow, const ArrowRow* row) {
  float x = Random::Range(-14.0f, -6.0f), y = Random::Range(0.0f, 6.0f);
  float a = Random::Range(20.0f, 60.0f) * 3.1415927f / 180.0f;
  float force = Random::Range(600.0f, 1100.0f);
  GameObject* go = Instantiate(arrow, {x, y, 0}, glm::quat(1, 0, 0, 0));
  go->SetLayer(std::string_view("HeroArrow"));
  go->transform()->SetEulerAngles({0, 0, a * 180.0f / 3.1415927f});
  auto* shot = go->GetComponent<Arrow>();
  shot->Data = row;
  shot->Shoot(force * glm::vec2(std::cos(a), std::sin(a)));
}

// Immortal fighters would collect every arrow that strikes them; a real battle ends
// long before. Stuck arrows go, so the field stays at 4 fighters and 100 arrows.
void ClearStuckArrows() {
  std::vector<GameObject*> stuck;
  for (GameObject* go : World::Current()->objects())
    if (auto* a = go->GetComponent<Arrow>(); a && a->isHingeJoint && !go->IsDestroyPending())
      stuck.push_back(go);
  for (GameObject* go : stuck) DestroyImmediate(go);
}

void TopUp(const Prefab& arrow, const ArrowRow* row) {
  ClearStuckArrows();
  for (int n = ArrowsInFlight(); n < kArrows; ++n) LooseOne(arrow, row);
}

void BM_BattleFrame(benchmark::State& state) {
  HeadlessDriver::Options o;
  o.bootScene = "Splash";
  o.setInts = {{"teach", 1}};
  HeadlessDriver game(o);
  auto ready = [] { return UserData::Instance().bLoaded && TableManager::Instance().IsLoaded(); };
  for (int i = 0; i < 2000 && !ready(); ++i) {
    game.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!ready()) return state.SkipWithError("the tables did not load");
  UserData& user = UserData::Instance();
  user.mode = BattleMode::LEVEL;
  user.levelId = kLevel;
  user.maxLevel = kLevel;
  user.heroId = 1;
  user.arrowId = 1;
  if (!game.LoadScene("Battle")) return state.SkipWithError("no Battle scene");

  auto fighters = [] {
    BattleManager* m = BattleManager::Instance();
    auto* level = m ? dynamic_cast<LevelBattle*>(m->battle.Get()) : nullptr;
    return level && level->HeroRagdoll ? 1 + int(level->EnemyList.size()) : 0;
  };
  for (int i = 0; i < 3000 && fighters() < 4; ++i) {
    game.Step();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (fighters() < 4) return state.SkipWithError("the fighters did not all arrive");
  auto* level = dynamic_cast<LevelBattle*>(BattleManager::Instance()->battle.Get());
  // Nobody dies here: the battle must go on for as long as the benchmark runs.
  std::vector<Ragdoll*> all = {level->HeroRagdoll.Get()};
  for (const auto& e : level->EnemyList) all.push_back(e.Get());
  for (Ragdoll* r : all) r->maxHealth = r->currentHealth = 1 << 30;
  game::HeroRagdoll* hero = level->HeroRagdoll.Get();
  hero->arrowNum = 1 << 30;
  for (int i = 0; i < 120 && !hero->arrowTemplate(); ++i) game.Step();
  if (!hero->arrowTemplate()) return state.SkipWithError("no arrow template");
  const Prefab& arrow = *hero->arrowTemplate();

  for (int i = 0; i < 240; ++i) {  // into a steady state
    TopUp(arrow, hero->arrowRow());
    game.Step();
  }
  double fixedBefore = Time::State().fixedTime;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TopUp(arrow, hero->arrowRow());
    state.ResumeTiming();
    game.app().Frame(Time::fixedDeltaTime());
    ++frames;
  }
  state.counters["arrows_in_flight"] = ArrowsInFlight();
  state.counters["physics_steps_per_frame"] =
      (Time::State().fixedTime - fixedBefore) / Time::fixedDeltaTime() / double(frames);
  state.counters["objects"] = double(World::Current()->objects().size());
  state.counters["rss_MB"] = ResidentMegabytes();
  state.SetLabel("level 17: hero + 3 enemies, 100 arrows, HUD");
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
}  // namespace qv::game

BENCHMARK_MAIN();
