// Scene, prefab and animation files with the game's own components registered: parsed,
// built and read field by field, then thrown away. Nothing wakes, so the harness tests
// the files and not the game's start-up.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/json_reader.h"
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/data_file.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"
#include "game/data/main.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
qv::World* gWorld = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::QuietLog();
  // Instances and bases in the inputs resolve against the real content.
  qv::Resources::SetRoots({std::filesystem::path(QV_SOURCE_DIR) / "content",
                           std::filesystem::path(QV_BINARY_DIR) / "content"});
  gWorld = new qv::World;  // lives for the whole run, like the game's
  // Referenced so that the game's library, and with it every component it registers,
  // is loaded.
  (void)&qv::game::Main::Instance;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  std::string error;
  auto doc = DataFile::Parse(fuzz::AsText(data, size), "Fuzz.json", error);
  if (!doc) return 0;

  // As a scene: built and read, then destroyed before anything is activated.
  DataFile::LoadScene(*doc, "scenes/Fuzz.json", [](const std::vector<GameObject*>& roots) {
    for (GameObject* go : roots) DestroyImmediate(go);
  });

  // As a prefab: a detached template that dies with its asset.
  {
    PrefabFile prefab;
    prefab.path = "Prefab/Fuzz";
    prefab.fileName = "Prefab/Fuzz.prefab.json";
    prefab.document = *doc;
    DataFile::BuildPrefab(prefab);
  }

  AnimationClip::FromJson(*doc, error);
  AnimatorController::FromJson(*doc, error);
  return 0;
}
