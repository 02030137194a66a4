#pragma once
// Small helpers the battle screens share: showing and hiding a panel through a
// reference that may be empty, and the click sound.

#include <type_traits>

#include "engine/core/game_object.h"
#include "engine/core/handle.h"

namespace qv::game {

/// Shows or hides the object; nothing when the reference is empty.
inline void ShowObject(const Handle<GameObject>& object, bool shown) {
  if (GameObject* go = object.Get()) go->SetActive(shown);
}

/// Shows or hides the component's object; nothing when the reference is empty.
template <class T>
requires std::is_base_of_v<Component, T>
void ShowObject(const Handle<T>& component, bool shown) {
  if (T* c = component.Get()) c->gameObject()->SetActive(shown);
}

/// The component's object is active in the hierarchy.
template <class T>
requires std::is_base_of_v<Component, T>
bool IsShown(const Handle<T>& component) {
  T* c = component.Get();
  return c && c->gameObject()->activeInHierarchy();
}

/// The buttons' click, through the sound manager when there is one.
void PlayClickSound();

}  // namespace qv::game
