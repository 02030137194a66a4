#pragma once
// SceneManager: Unity-shaped scene switching over data files.
//
// A scene is content/scenes/<Name>.json, found in the first content root that
// has it. LoadScene switches at the end of the frame: every root object not
// marked DontDestroyOnLoad is destroyed, then the new scene's objects are
// activated. A scene that is missing or does not load leaves the current one
// in place.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class GameObject;

struct Scene {
  std::string name;
  /// The file it was loaded from.
  std::filesystem::path path;
  bool IsValid() const { return !name.empty(); }
  /// Root objects of the running world that are not kept across loads.
  std::vector<GameObject*> GetRootGameObjects() const;
};

class SceneManager {
 public:
  /// Switches to the scene at the end of this frame; the last request of a frame wins.
  /// False (and an error in the log) when no content root has the scene.
  static bool LoadScene(std::string_view name);
  /// Switches at once (boot, tools, tests); never from a callback of an object of
  /// the current scene, which this destroys.
  static bool LoadSceneNow(std::string_view name);
  /// The last scene loaded; invalid (empty name) before the first.
  static Scene GetActiveScene();

  /// Called after every scene load, in the order added; returns an id for RemoveSceneLoaded.
  static int AddSceneLoaded(std::function<void(const Scene&)> callback);
  static void RemoveSceneLoaded(int id);

  /// First object with that name, or at that path from a root ("UIRoot/GamePanel"),
  /// inactive ones included unless asked otherwise; objects being destroyed are skipped.
  static GameObject* FindObject(std::string_view nameOrPath, bool includeInactive = true);
  /// First object with that tag, inactive ones included unless asked otherwise.
  static GameObject* FindWithTag(std::string_view tag, bool includeInactive = true);

  /// The file of a scene: scenes/<name>.json in the first content root that has it.
  static std::optional<std::filesystem::path> ResolveScene(std::string_view name);
};

}  // namespace qv
