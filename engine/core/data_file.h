#pragma once
// DataFile: the JSON format shared by scenes and prefabs (content/README.md
// describes it for the people who write them).
//
// Loading goes in three passes so that nothing ever sees a half-built tree:
// every object and component is created (inactive: no Awake yet), then every
// field is read (references resolve because all objects exist), then the
// roots are activated in tree order (Awake/OnEnable run then). Any error
// rejects the whole file: what was created is destroyed and nothing remains.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/prefab.h"

namespace qv {

namespace datafile {
struct Node;  // an expanded object description (bases and overrides applied)
}

/// A prefab read from a data file: its template tree plus the expanded
/// description that derived prefabs and in-place instances start from.
class PrefabFile : public Prefab {
 public:
  /// The parsed document; read on the loader thread, dropped once the template is built.
  nlohmann::json document;
  /// "Prefab/AimingLine.prefab.json": how errors name the file.
  std::string fileName;
  std::shared_ptr<const datafile::Node> description;
};

class DataFile {
 public:
  /// Extension of prefab files ("Prefab/X" is <root>/Prefab/X.prefab.json).
  static constexpr const char* kPrefabExtension = ".prefab.json";

  struct Result {
    bool ok = false;
    /// One line per problem: "scenes/Battle.json: object 'UI/Panel' component 'Text'
    /// field 'fontSize': expected a number".
    std::vector<std::string> errors;
    /// The scene's root objects (empty on failure).
    std::vector<GameObject*> roots;
  };

  /// Reads JSON text; on a syntax error returns null and sets `error` (file and byte offset).
  static std::optional<nlohmann::json> Parse(std::string_view text, std::string_view fileName,
                                             std::string& error);

  /// Builds a scene document ({"objects": [...]}) into the current world, next to
  /// whatever is there. `beforeActivate` runs after every field is read and
  /// before any Awake (scene switches destroy the old scene there). Errors are
  /// logged and returned; on error nothing is created.
  static Result LoadScene(
      const nlohmann::json& document, std::string_view fileName,
      const std::function<void(const std::vector<GameObject*>&)>& beforeActivate = {});
  /// Reads and builds a scene file (as LoadScene).
  static Result LoadSceneFile(
      const std::filesystem::path& file, std::string_view fileName,
      const std::function<void(const std::vector<GameObject*>&)>& beforeActivate = {});

  /// Builds `prefab.document` into a template tree of detached objects (never
  /// awake) and keeps its description for derived prefabs. Main thread only:
  /// bases load through Resources. Errors are logged and returned.
  static Result BuildPrefab(PrefabFile& prefab);

  /// Writes an object tree as a prefab-style object: references inside the
  /// tree become paths from its root, references outside it are written as
  /// null (with a warning).
  static nlohmann::json Save(const GameObject* root);
  /// Writes a scene document of these roots; references become scene paths.
  static nlohmann::json SaveScene(const std::vector<GameObject*>& roots);
};

}  // namespace qv
