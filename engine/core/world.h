#pragma once
// World: one running engine instance — its objects, time, routines and
// systems. Game code reaches the current one through the Unity-shaped
// statics (Time, GameObject::Find, Destroy...).
//
// One frame (Tick):
//   frame count + 1 → input latched → Start for new components → fixed steps (FixedUpdate,
//   then systems' OnFixedStep, e.g. physics and its contact callbacks) →
//   Update → routines → systems' OnUpdate (tweens) → OnAnimate (animators) →
//   LateUpdate → OnRender → end-of-frame routines → OnEndOfFrame →
//   destruction of marked objects → OnFrameEnd (scene loads).

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/routine_scheduler.h"
#include "engine/core/time.h"

namespace qv {

class GameObject;
class Component;

/// Engine subsystem living in a World, called at fixed points of the frame.
class System {
 public:
  virtual ~System() = default;
  virtual void OnFixedStep() {}
  virtual void OnUpdate() {}
  virtual void OnAnimate() {}
  virtual void OnRender() {}
  virtual void OnEndOfFrame() {}
  virtual void OnFrameEnd() {}
};

class World {
 public:
  /// Becomes the current world until destroyed (the previous one comes back).
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* Current();

  /// Runs one frame of `unscaledDelta` seconds.
  void Tick(float unscaledDelta);

  TimeState time;
  RoutineScheduler& routines() { return routines_; }

  /// The system of that type, created on first use.
  template <class T>
  T& GetSystem() {
    auto it = systemIndex_.find(std::type_index(typeid(T)));
    if (it != systemIndex_.end()) return static_cast<T&>(*systems_[it->second]);
    systems_.push_back(std::make_unique<T>());
    systemIndex_.emplace(std::type_index(typeid(T)), systems_.size() - 1);
    return static_cast<T&>(*systems_.back());
  }
  template <class T>
  T* FindSystem() {
    auto it = systemIndex_.find(std::type_index(typeid(T)));
    return it == systemIndex_.end() ? nullptr : static_cast<T*>(systems_[it->second].get());
  }

  /// Every live object, in creation order (children included).
  const std::vector<GameObject*>& objects() const { return objects_; }
  std::vector<GameObject*> RootObjects() const;

  /// Marks for removal at the end of this frame (or after a scaled delay).
  void Destroy(GameObject* object, float delay = 0);
  void Destroy(Component* component, float delay = 0);
  /// Removes at once (with OnDisable/OnDestroy); not from the object's own callbacks.
  void DestroyImmediate(GameObject* object);
  /// Destroys every object not marked persistent, at once (scene switches).
  void DestroyNonPersistent();
  /// Destroys every object at once.
  void Clear();

  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  /// Runs `fn` once at the end of the current frame (after destruction).
  void AtFrameEnd(std::function<void()> fn) { frameEndCalls_.push_back(std::move(fn)); }

 private:
  friend class GameObject;
  friend class Component;
  void Register(GameObject* object, std::unique_ptr<GameObject> owned);
  void QueueStart(Component* c);
  void RunStarts();
  void CallComponents(void (Component::*fn)());
  void CallSystems(void (System::*fn)());
  void ProcessDestroyQueue();
  void DestroyNow(GameObject* object);
  void DestroyComponentNow(Component* c);

  std::vector<GameObject*> objects_;
  std::unordered_map<GameObject*, std::unique_ptr<GameObject>> owned_;
  std::vector<Handle<Component>> pendingStart_;
  std::vector<Handle<GameObject>> destroyQueue_;
  std::vector<Handle<Component>> componentDestroyQueue_;
  struct Delayed {
    double due;
    Handle<GameObject> object;
    Handle<Component> component;
  };
  std::vector<Delayed> delayedDestroy_;
  std::vector<std::unique_ptr<System>> systems_;
  std::unordered_map<std::type_index, size_t> systemIndex_;
  std::vector<std::function<void()>> frameEndCalls_;
  RoutineScheduler routines_;
  World* previous_ = nullptr;
  bool quitRequested_ = false;
};

}  // namespace qv
