/*
 * Switches a world from one JSON scene to another, and looks up objects in the current world.
 * LoadScene only records a name and queues one frame-end callback, while LoadSceneNow acts at
 * once; both end in LoadInto, which builds the new roots, destroys the old ones, releases unused
 * assets, updates the active scene and then notifies the listeners. The active scene, pending name
 * and listeners sit in a SceneState system fetched from the world, so calls made without a current
 * world fail or return empty results.
 */
#include "engine/core/scene_manager.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/core/data_file.h"
#include "engine/core/game_object.h"
#include "engine/core/load_work.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv {
namespace {

// Scene state lives with its world, so a fresh world starts with no scene.
class SceneState : public System {
 public:
  Scene active;
  std::string pending;
  // True while a frame-end callback is queued, which keeps it to one per world however many
  // requests arrive.
  bool scheduled = false;
  int nextId = 1;
  std::vector<std::pair<int, std::function<void(const Scene&)>>> callbacks;
};

bool LoadInto(World& world, const std::string& name) {
  LoadWork::Scope loading;
  auto file = SceneManager::ResolveScene(name);
  if (!file) {
    QV_LOG_ERROR("no scene '" << name << "' (scenes/" << name
                              << ".json in any content root); the current scene stays");
    return false;
  }
  // The new scene is built (inactive) before the old one goes, so a broken file keeps the old.
  auto replaceOld = [&world](const std::vector<GameObject*>& incoming) {
    // The incoming roots are matched by pointer, so any of them already listed among the world's
    // roots survives the sweep.
    std::unordered_set<GameObject*> keep(incoming.begin(), incoming.end());
    std::vector<Handle<GameObject>> doomed;
    for (GameObject* go : world.RootObjects())
      if (!go->IsPersistent() && !keep.count(go)) doomed.emplace_back(go);
    // OnDestroy of one may destroy another: handles skip the ones already gone.
    for (auto& h : doomed)
      if (GameObject* go = h.Get()) world.DestroyImmediate(go);
  };
  auto result = DataFile::LoadSceneFile(*file, "scenes/" + name + ".json", replaceOld);
  if (!result.ok) {
    QV_LOG_ERROR("scene '" << name << "' did not load; the current scene stays");
    return false;
  }
  // What only the old scene used goes with it: a session holds one scene's assets, not
  // those of every scene it visited.
  size_t dropped = Resources::UnloadUnusedAssets();
  auto& state = world.GetSystem<SceneState>();
  state.active = Scene{name, *file};
  QV_LOG_INFO("scene '" << name << "' loaded: " << result.roots.size() << " root objects ("
                        << dropped << " assets of the last one let go)");
  // Callbacks may add or remove callbacks: call a copy.
  auto callbacks = state.callbacks;
  // A copy, because a callback that loads another scene at once would overwrite state.active while
  // later callbacks still read it.
  Scene loaded = state.active;
  for (auto& [id, fn] : callbacks) fn(loaded);
  return true;
}

bool Eligible(GameObject* go, bool includeInactive) {
  return !go->IsDestroyPending() && (includeInactive || go->activeInHierarchy());
}

}  // namespace

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  // Reads the current world and not this Scene's name, so a Scene value kept from an earlier load
  // lists today's roots.
  if (World* w = World::Current())
    for (GameObject* go : w->RootObjects())
      if (!go->IsPersistent() && !go->IsDestroyPending()) out.push_back(go);
  return out;
}

std::optional<std::filesystem::path> SceneManager::ResolveScene(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return Resources::Resolve("scenes/" + std::string(name), {".json"});
}

bool SceneManager::LoadScene(std::string_view nameView) {
  World* world = World::Current();
  std::string name(nameView);
  if (!world) {
    QV_LOG_ERROR("LoadScene('" << name << "') without a running world");
    return false;
  }
  // Checked now so the caller learns of a missing scene immediately; LoadInto resolves the name
  // again at the end of the frame.
  if (!ResolveScene(name)) {
    QV_LOG_ERROR("LoadScene: no scene '" << name << "' (scenes/" << name
                                         << ".json in any content root); the current scene stays");
    return false;
  }
  auto& state = world->GetSystem<SceneState>();
  // Overwrites an earlier request: asking for A and then B in one frame loads only B.
  state.pending = name;
  if (!state.scheduled) {
    state.scheduled = true;
    world->AtFrameEnd([world] {
      auto& s = world->GetSystem<SceneState>();
      // Cleared before loading, so a LoadScene call made during the load queues its own callback;
      // cleared afterwards, that request would be left pending with nothing to run it.
      s.scheduled = false;
      std::string next = std::exchange(s.pending, {});
      if (!next.empty()) LoadInto(*world, next);
    });
  }
  return true;
}

bool SceneManager::LoadSceneNow(std::string_view name) {
  World* world = World::Current();
  if (!world) {
    QV_LOG_ERROR("LoadSceneNow('" << name << "') without a running world");
    return false;
  }
  return LoadInto(*world, std::string(name));
}

Scene SceneManager::GetActiveScene() {
  World* w = World::Current();
  return w ? w->GetSystem<SceneState>().active : Scene{};
}

int SceneManager::AddSceneLoaded(std::function<void(const Scene&)> callback) {
  World* w = World::Current();
  if (!w) {
    QV_LOG_ERROR("AddSceneLoaded without a running world");
    // Ids start at 1, so 0 never matches a registered callback.
    return 0;
  }
  auto& state = w->GetSystem<SceneState>();
  int id = state.nextId++;
  state.callbacks.emplace_back(id, std::move(callback));
  return id;
}

void SceneManager::RemoveSceneLoaded(int id) {
  // An unknown id removes nothing. Removal during a load takes effect from the next one, since
  // LoadInto iterates over a copy.
  if (World* w = World::Current())
    std::erase_if(w->GetSystem<SceneState>().callbacks,
                  [id](const auto& entry) { return entry.first == id; });
}

GameObject* SceneManager::FindObject(std::string_view nameOrPath, bool includeInactive) {
  World* w = World::Current();
  if (!w || nameOrPath.empty()) return nullptr;
  // A name without a slash can match an object at any depth, not just a root.
  if (nameOrPath.find('/') == std::string_view::npos) {
    for (GameObject* go : w->objects())
      if (go->name == nameOrPath && Eligible(go, includeInactive)) return go;
    return nullptr;
  }
  if (nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
  size_t slash = nameOrPath.find('/');
  std::string_view rootName = nameOrPath.substr(0, slash);
  // "UIRoot/GamePanel/Title" splits into root "UIRoot" and rest "GamePanel/Title".
  std::string_view rest = slash == std::string_view::npos ? "" : nameOrPath.substr(slash + 1);
  for (GameObject* root : w->RootObjects()) {
    if (root->name != rootName) continue;
    Transform* t = root->transform()->Find(rest);
    // Roots may share a name, so a failed or ineligible match moves on to the next root instead of
    // ending the search.
    if (t && Eligible(t->gameObject(), includeInactive)) return t->gameObject();
  }
  return nullptr;
}

GameObject* SceneManager::FindWithTag(std::string_view tag, bool includeInactive) {
  World* w = World::Current();
  if (!w) return nullptr;
  for (GameObject* go : w->objects())
    if (go->tag == tag && Eligible(go, includeInactive)) return go;
  return nullptr;
}

}  // namespace qv
