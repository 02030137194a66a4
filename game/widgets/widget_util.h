#pragma once
// Small helpers the menu's widgets and controller share: child controls found by name,
// showing through references that may be empty, sprites by resource path, the click.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/handle.h"
#include "engine/core/transform.h"
#include "engine/render/sprite.h"

namespace qv::ui {
class Image;
}

namespace qv::game::widget {

/// The descendant at `path` under `root`, inactive ones included; null (logged) if absent.
GameObject* FindChild(const Component* root, std::string_view path);

/// The T on the descendant at `path`; null (logged) when the object or the component is absent.
template <class T>
T* FindChild(const Component* root, std::string_view path) {
  GameObject* go = FindChild(root, path);
  return go ? go->GetComponent<T>() : nullptr;
}

/// Shows or hides the object; nothing when the reference is empty.
inline void SetShown(const Handle<GameObject>& object, bool shown) {
  if (GameObject* go = object.Get()) go->SetActive(shown);
}
template <class T>
requires std::is_base_of_v<Component, T>
void SetShown(const Handle<T>& component, bool shown) {
  if (T* c = component.Get()) c->gameObject()->SetActive(shown);
}
/// Active in the hierarchy; false for an empty reference.
inline bool IsShown(const Handle<GameObject>& object) {
  GameObject* go = object.Get();
  return go && go->activeInHierarchy();
}

/// A sprite by resource path, loaded at once (cached by the engine); null when missing.
std::shared_ptr<Sprite> LoadSprite(const std::string& path);

/// Loads `path` through the game's resource cache and puts it on `image` when it arrives,
/// unless `stillWanted` says by then that the image shows something else.
void LoadSpriteInto(const Handle<ui::Image>& image, const std::string& path,
                    std::function<bool()> stillWanted = {});

/// The buttons' click sound, when the sound manager is there.
void PlayClick();

}  // namespace qv::game::widget
