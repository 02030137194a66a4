// How long the screen stands still when a scene opens: the wall time of the frame that
// swaps the menu for a battle (and back), from the request to the end of that frame,
// with the tables and the profile loaded as in a real run: with the scene's assets
// cached (a later visit) and with nothing cached and the frame drawn (the first
// visit). A freeze above 0.3 s would need a loading notice.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/app/headless_driver.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game {
namespace {

HeadlessDriver& Game() {
  static HeadlessDriver* game = [] {
    HeadlessDriver::Options o;
    o.bootScene = "Splash";
    o.setInts = {{"userID", 123456}, {"123456Mode", 0}, {"123456LevelId", 12}, {"123456MaxLevel", 12},
                 {"guide", 1}, {"teach", 1}};
    auto* g = new HeadlessDriver(o);
    for (int i = 0; i < 2000 && !(UserData::Instance().bLoaded && TableManager::Instance().IsLoaded()); ++i) {
      g->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g;
  }();
  return *game;
}

// One scene swap: the frame that loads `scene`, then a second for the loads it started.
void Swap(benchmark::State& state, const char* scene, const char* back) {
  HeadlessDriver& game = Game();
  // A first visit caches what the scene loads; the timed swaps are the later ones.
  game.LoadScene(scene);
  game.StepSeconds(1.0f);
  for (auto _ : state) {
    state.PauseTiming();
    game.LoadScene(back);
    game.StepSeconds(0.5f);
    state.ResumeTiming();
    SceneManager::LoadScene(scene);
    game.Step();
    state.PauseTiming();
    game.StepSeconds(0.5f);
    state.ResumeTiming();
  }
}

// The first visit of a run: nothing cached, and the frame drawn (a screenshot renders
// it headless), so sprites are decoded and rasterised as a window would.
void ColdSwap(benchmark::State& state, const char* scene, const char* back) {
  HeadlessDriver& game = Game();
  const std::string shot = (std::filesystem::temp_directory_path() / "qv-scene-load.png").string();
  for (auto _ : state) {
    state.PauseTiming();
    game.LoadScene(back);
    game.StepSeconds(0.5f);
    Resources::ClearCache();
    state.ResumeTiming();
    SceneManager::LoadScene(scene);
    game.Step();
    game.Step();  // the scene's own loads arrive
    game.Screenshot(shot);
  }
  std::filesystem::remove(shot);
}

void BM_MenuToBattle(benchmark::State& state) { Swap(state, "Battle", "Start"); }
void BM_BattleToMenu(benchmark::State& state) { Swap(state, "Start", "Battle"); }
void BM_MenuToBattleCold(benchmark::State& state) { ColdSwap(state, "Battle", "Start"); }
void BM_BattleToMenuCold(benchmark::State& state) { ColdSwap(state, "Start", "Battle"); }

BENCHMARK(BM_MenuToBattle)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BattleToMenu)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MenuToBattleCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BattleToMenuCold)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qv::game

BENCHMARK_MAIN();
