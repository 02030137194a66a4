// Registers the Prefab asset type: "Prefab/AimingLine" is read from
// <root>/Prefab/AimingLine.prefab.json.

#include "engine/core/data_file.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace qv {
namespace {

// Loader thread: only parse; game objects are made on the main thread.
std::shared_ptr<Prefab> DecodePrefab(AssetSource& src) {
  auto prefab = std::make_shared<PrefabFile>();
  prefab->fileName = src.path + DataFile::kPrefabExtension;
  std::string error;
  auto doc = DataFile::Parse(
      std::string_view(reinterpret_cast<const char*>(src.bytes.data()), src.bytes.size()),
      prefab->fileName, error);
  if (!doc) {
    QV_LOG_ERROR(error);
    return nullptr;
  }
  prefab->document = std::move(*doc);
  return prefab;
}

bool FinishPrefab(Prefab& prefab) {
  auto* file = dynamic_cast<PrefabFile*>(&prefab);
  return file && DataFile::BuildPrefab(*file).ok;
}

const bool kPrefabRegistered = [] {
  Resources::RegisterType<Prefab>({{DataFile::kPrefabExtension}, DecodePrefab, FinishPrefab});
  return true;
}();

}  // namespace
}  // namespace qv
