#pragma once
// GameObject: a named node in a scene with one Transform and its components.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace qv {

class World;

class GameObject final : public Object {
 public:
  /// Creates an active object in the current world, optionally under a parent.
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);

  /// Creates an object outside any world (prefab templates): it never gets
  /// lifecycle calls and the caller owns it and its children.
  static std::unique_ptr<GameObject> CreateDetached(std::string name = "GameObject");

  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";

  Transform* transform() const { return transform_; }
  World* world() const { return world_; }

  void SetActive(bool value);
  /// Sets several objects' active flags, then wakes them: every object is
  /// active in the hierarchy before the first Awake, so a scene's objects can
  /// Find each other while they wake (a loader's batch activation).
  static void SetActiveTogether(const std::vector<std::pair<GameObject*, bool>>& objects);
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }

  int layer() const { return layer_; }
  void SetLayer(int layer);
  /// Layer by name (see Layers); an unknown name logs and keeps the layer.
  void SetLayer(std::string_view layerName);
  bool CompareTag(std::string_view t) const { return tag == t; }

  /// Adds a component; it awakes at once when the object is active.
  template <class T>
  T* AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>();
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  Component* AttachComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending_) out.push_back(t);
    return out;
  }
  /// Searches this object, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* c : transform_->children())
      if (T* t = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  /// Searches this object, then its ancestors.
  template <class T>
  T* GetComponentInParent() const {
    for (Transform* t = transform_; t; t = t->parent())
      if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  /// Calls every component that registered a method of that name.
  /// Returns false (and logs at debug level) when none did.
  bool SendMessage(std::string_view method, const std::string& argument = {});

  /// True once Destroy was called on it or an ancestor (it goes at the end of the frame).
  bool IsDestroyPending() const { return destroyPending_; }
  /// Marked with DontDestroyOnLoad.
  bool IsPersistent() const { return persistent_; }

  /// Finds an object by name or by a path from a scene root ("a/b/c"), active objects only.
  static GameObject* Find(std::string_view nameOrPath);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

 private:
  friend class World;
  friend class Transform;
  friend void DontDestroyOnLoad(GameObject*);
  GameObject(World* world, std::string name);

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending_) out.push_back(t);
    for (Transform* c : transform_->children())
      c->gameObject()->CollectInChildren<T>(out, includeInactive);
  }

  void OnHierarchyActiveMaybeChanged(bool wasActive);
  void PropagateActive(bool parentActive);
  void MarkActiveSilently(bool parentActive, std::vector<GameObject*>& woke);
  void ActivateComponents();
  void DeactivateComponents();

  World* world_;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyPending_ = false;
  bool persistent_ = false;  // DontDestroyOnLoad
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

/// Marks an object (with its children) or a component for removal at the end of the frame.
void Destroy(GameObject* object, float delaySeconds = 0.0f);
void Destroy(Component* component, float delaySeconds = 0.0f);
/// Removes at once; for editors and loaders, never from inside a callback of the object.
void DestroyImmediate(GameObject* object);
/// Keeps a root object across scene loads.
void DontDestroyOnLoad(GameObject* object);

}  // namespace qv
