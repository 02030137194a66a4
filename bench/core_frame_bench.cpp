// One engine frame: 2,000 active objects each with one updating component,
// 200 running tweens and 100 routines waiting on scaled time.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/tween.h"
#include "engine/core/world.h"

namespace qv {
namespace {

class Spinner : public Component {
  QV_COMPONENT(Spinner)

 public:
  float angle = 0;
  // Wrapping at 360 keeps the angle bounded over long runs; a tick of 1/60 s adds 1.5 degrees.
  void Update() override { angle = std::fmod(angle + 90.0f * Time::deltaTime(), 360.0f); }
};

Routine Sleeper(float seconds) {
  for (;;) co_await Seconds(seconds);
}

void BM_CoreFrame(benchmark::State& state) {
  World world;
  std::vector<GameObject*> objects;
  for (int i = 0; i < 2000; ++i) {
    GameObject* go = GameObject::Create("o" + std::to_string(i));
    go->AddComponent<Spinner>();
    objects.push_back(go);
  }
  // The tweens take objects 0 to 199 and the routines 0 to 99, so the first hundred objects carry
  // both.
  for (int i = 0; i < 200; ++i) {
    Transform* t = objects[size_t(i)]->transform();
    Tween::Move(t, glm::vec3(float(i), 5.0f, 0.0f), 2.0f).Loops(-1, LoopType::Yoyo);
  }
  // A wait of 1000 s lasts about 60,000 ticks, so a tick nearly always measures waiting routines,
  // not resumed ones.
  for (int i = 0; i < 100; ++i)
    objects[size_t(i)]->GetComponent<Spinner>()->StartRoutine(Sleeper(1000.0f));
  // One untimed tick keeps work done only on the first frame out of the figures.
  world.Tick(1.0f / 60);
  for (auto _ : state) world.Tick(1.0f / 60);
  state.SetLabel("2000 objects, 200 tweens, 100 routines");
}
BENCHMARK(BM_CoreFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
QV_REGISTER_COMPONENT(Spinner)
}  // namespace qv

BENCHMARK_MAIN();
