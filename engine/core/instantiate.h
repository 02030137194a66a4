#pragma once
// Instantiate: deep copy of an object tree with its components' reflected
// fields. References that point inside the copied tree are remapped to the
// copy; references outside it are kept. Awake/OnEnable run for the copy
// once every field is in place.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/prefab.h"

namespace qv {

/// Copies `original` under `parent` (its local pose kept relative to the parent).
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
/// Copies `original` and places it at a world pose.
GameObject* Instantiate(const GameObject* original, const glm::vec3& position,
                        const glm::quat& rotation, Transform* parent = nullptr);
inline GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr) {
  return Instantiate(prefab.root(), parent);
}
inline GameObject* Instantiate(const Prefab& prefab, const glm::vec3& position,
                               const glm::quat& rotation, Transform* parent = nullptr) {
  return Instantiate(prefab.root(), position, rotation, parent);
}

/// Copies a component's object and returns the matching component of the copy.
template <class T>
T* Instantiate(const T* original,
               Transform* parent = nullptr) requires std::is_base_of_v<Component, T> {
  if (!original) return nullptr;
  const GameObject* src = original->gameObject();
  GameObject* copy = Instantiate(src, parent);
  if (!copy) return nullptr;
  size_t index = 0;
  for (const auto& c : src->components()) {
    if (c.get() == original) break;
    ++index;
  }
  return index < copy->components().size() ? dynamic_cast<T*>(copy->components()[index].get())
                                           : copy->GetComponent<T>();
}

}  // namespace qv
