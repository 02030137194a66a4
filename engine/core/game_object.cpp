/*
 * Builds game objects, finds them, and drives their components through Awake, OnEnable and
 * OnDisable as the active state changes. An object is active in the hierarchy only if it has a
 * world, its own flag is set and its parent is active; PropagateActive caches that result and
 * passes changes down the tree. Callbacks can add components or change the state again, so flags
 * are set before each call and read again after it. Creation hands ownership to the current world,
 * and destruction of objects in a world is passed on to that world.
 */
#include "engine/core/game_object.h"

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"

namespace qv {

// The Transform is placed directly rather than through AttachComponent, so it is the first
// component and is marked awake without an Awake call. Without a world the object starts inactive
// in the hierarchy, although its own flag is true.
GameObject::GameObject(World* world, std::string n) : name(std::move(n)), world_(world) {
  auto t = std::make_unique<Transform>();
  transform_ = t.get();
  t->gameObject_ = this;
  t->awoken_ = true;
  components_.push_back(std::move(t));
  activeInHierarchy_ = world_ != nullptr;
}

GameObject::~GameObject() {
  // Components go in reverse order so the Transform is the last to leave.
  while (!components_.empty()) components_.pop_back();
}

// Needs a current world, which takes ownership; the returned pointer is only a reference. The
// object is registered before it is put under its parent.
GameObject* GameObject::Create(std::string name, Transform* parent) {
  World* w = World::Current();
  QV_ASSERT(w);
  auto owned = std::unique_ptr<GameObject>(new GameObject(w, std::move(name)));
  GameObject* go = owned.get();
  w->Register(go, std::move(owned));
  if (parent) go->transform_->SetParent(parent, false);
  return go;
}

std::unique_ptr<GameObject> GameObject::CreateDetached(std::string name) {
  return std::unique_ptr<GameObject>(new GameObject(nullptr, std::move(name)));
}

// On an inactive object the component is only stored; ActivateComponents wakes it later. The back
// pointer is set first so that Awake can already use its object.
Component* GameObject::AttachComponent(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->gameObject_ = this;
  components_.push_back(std::move(component));
  if (activeInHierarchy_ && world_) {
    // Set before the call, so that if Awake switches the object off and on, ActivateComponents
    // does not run Awake a second time.
    c->awoken_ = true;
    c->Awake();
    // Awake may have disabled the component, deactivated the object or asked for destruction, so
    // these are checked only after it.
    if (c->enabled_ && activeInHierarchy_ && !c->destroyPending_) {
      c->enableCalled_ = true;
      c->OnEnable();
      world_->QueueStart(c);
    }
  }
  return c;
}

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  Transform* p = transform_->parent();
  // A root counts as having an active parent.
  bool parentActive = p ? p->gameObject()->activeInHierarchy_ : true;
  PropagateActive(parentActive);
}

void GameObject::OnHierarchyActiveMaybeChanged(bool) {
  // Computes the state from the parent as it is now, so a new parent must already be in place when
  // this is called.
  Transform* p = transform_->parent();
  PropagateActive(p ? p->gameObject()->activeInHierarchy_ : true);
}

void GameObject::PropagateActive(bool parentActive) {
  bool now = world_ && parentActive && activeSelf_;
  if (now == activeInHierarchy_) {
    // Children may still differ only if this changed; nothing to do.
    return;
  }
  // Changed before any callback, so a component that asks during OnEnable or OnDisable sees the
  // new state.
  activeInHierarchy_ = now;
  if (now) {
    ActivateComponents();
  } else {
    DeactivateComponents();
  }
  // Children see the change after their parent, as in Unity.
  for (size_t i = 0; i < transform_->children().size(); ++i) {
    Transform* c = transform_->children()[i];
    // Passes the member rather than the local value, since a callback above may have changed the
    // state again.
    c->gameObject()->PropagateActive(activeInHierarchy_);
  }
}

// Sets the flags down a subtree without waking anything and lists the objects, parents before
// children. A child whose own flag is off ends the descent there.
void GameObject::MarkActiveSilently(bool parentActive, std::vector<GameObject*>& woke) {
  bool now = world_ && parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  if (!now) {
    PropagateActive(parentActive);  // deactivation has no ordering concern
    return;
  }
  activeInHierarchy_ = true;
  woke.push_back(this);
  for (Transform* c : transform_->children()) c->gameObject()->MarkActiveSilently(true, woke);
}

// Works in two passes. Activating an inactive parent P with a child C flags both and lists P, C;
// only then do P's components wake, followed by C's. Null entries and unchanged flags are skipped.
void GameObject::SetActiveTogether(const std::vector<std::pair<GameObject*, bool>>& objects) {
  std::vector<Handle<GameObject>> woke;
  std::vector<GameObject*> raw;
  for (auto [go, active] : objects) {
    if (!go || go->activeSelf_ == active) continue;
    go->activeSelf_ = active;
    Transform* p = go->transform_->parent();
    go->MarkActiveSilently(p ? p->gameObject()->activeInHierarchy_ : true, raw);
  }
  // Handles replace the raw pointers before the first Awake, so an object destroyed by an earlier
  // one reads as empty.
  woke.assign(raw.begin(), raw.end());
  // An Awake may deactivate or destroy a later object: check each before waking it.
  for (auto& h : woke)
    if (GameObject* go = h.Get(); go && go->activeInHierarchy_) go->ActivateComponents();
}

void GameObject::ActivateComponents() {
  // Indexed because Awake or OnEnable may append a component, which would invalidate iterators.
  // The loop also reaches the new one, but its flags keep calls from being repeated.
  for (size_t i = 0; i < components_.size(); ++i) {
    if (!activeInHierarchy_) return;  // a component deactivated its own object
    Component* c = components_[i].get();
    if (c->destroyPending_) continue;
    if (!c->awoken_) {
      c->awoken_ = true;
      c->Awake();
    }
    // enableCalled_ pairs the callbacks: OnEnable is not repeated until DeactivateComponents has
    // cleared the flag, and OnDisable goes only to components that had OnEnable.
    if (c->enabled_ && !c->enableCalled_ && activeInHierarchy_) {
      c->enableCalled_ = true;
      c->OnEnable();
      world_->QueueStart(c);
    }
  }
}

void GameObject::DeactivateComponents() {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->enableCalled_) {
      c->enableCalled_ = false;
      c->OnDisable();
    }
    // Outside the check above, so routines of a component that is not enabled stop as well.
    if (world_) world_->routines().StopAll(c);
  }
}

// Accepts 0 to Layers::kCount - 1; any other number keeps the old layer. Children are not changed.
void GameObject::SetLayer(int l) {
  if (l < 0 || l >= Layers::kCount) {
    QV_LOG_WARN("layer " << l << " out of range on '" << name << "'");
    return;
  }
  layer_ = l;
}

void GameObject::SetLayer(std::string_view layerName) {
  int l = Layers::NameToLayer(layerName);
  if (l < 0) {
    QV_LOG_WARN("unknown layer '" << layerName << "' for '" << name << "'");
    return;
  }
  layer_ = l;
}

// Calls every matching component, not just the first, and does not ask whether the object is
// active or the component enabled. Types missing from the registry are passed over.
bool GameObject::SendMessage(std::string_view method, const std::string& argument) {
  bool any = false;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyPending_) continue;
    const ComponentType* type = ComponentRegistry::Find(c->TypeName());
    if (!type) continue;
    if (const auto* m = type->FindMethod(method)) {
      (*m)(*c, argument);
      any = true;
    }
  }
  if (!any) QV_LOG_DEBUG("SendMessage '" << method << "' found no receiver on '" << name << "'");
  return any;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
  World* w = World::Current();
  if (!w || nameOrPath.empty()) return nullptr;
  bool isPath = nameOrPath.find('/') != std::string_view::npos;
  if (isPath) {
    if (nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
    // "Car/Body/Arm" splits into the root name "Car" and the rest "Body/Arm". If several roots are
    // called "Car", the search goes on until one leads to an active object.
    size_t slash = nameOrPath.find('/');
    std::string_view rootName = nameOrPath.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : nameOrPath.substr(slash + 1);
    for (GameObject* go : w->objects())
      if (!go->transform_->parent() && go->name == rootName && !go->destroyPending_) {
        Transform* t = go->transform_->Find(rest);
        if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
      }
    return nullptr;
  }
  // A plain name matches at any depth; the first hit in the world's list wins.
  for (GameObject* go : w->objects())
    if (go->name == nameOrPath && go->activeInHierarchy_ && !go->destroyPending_) return go;
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view t) {
  World* w = World::Current();
  if (!w) return nullptr;
  for (GameObject* go : w->objects())
    if (go->tag == t && go->activeInHierarchy_ && !go->destroyPending_) return go;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view t) {
  std::vector<GameObject*> out;
  World* w = World::Current();
  if (!w) return out;
  for (GameObject* go : w->objects())
    if (go->tag == t && go->activeInHierarchy_ && !go->destroyPending_) out.push_back(go);
  return out;
}

// Null and objects without a world are ignored; the latter belong to whoever created them.
void Destroy(GameObject* object, float delay) {
  if (object && object->world()) object->world()->Destroy(object, delay);
}
void Destroy(Component* component, float delay) {
  if (component && component->world()) component->world()->Destroy(component, delay);
}
void DestroyImmediate(GameObject* object) {
  if (!object) return;
  if (object->world()) {
    object->world()->DestroyImmediate(object);
  } else {
    QV_LOG_WARN("'" << object->name << "' is an asset object; its owner frees it");
  }
}

void DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  if (object->transform()->parent()) {
    QV_LOG_WARN("DontDestroyOnLoad works on root objects only: '" << object->name << "'");
    return;
  }
  // Only the root carries the mark; its children's flags stay as they are.
  object->persistent_ = true;
}

}  // namespace qv
