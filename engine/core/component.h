#pragma once
// Component: behaviour attached to a GameObject, with Unity's lifecycle.
//
// Order per object, as in Unity: Awake then OnEnable for each component when
// the object first becomes active in the hierarchy; Start once, before the
// component's first Update; then every frame FixedUpdate (per physics step),
// Update, LateUpdate; OnDisable when it or its object is deactivated;
// OnDisable and OnDestroy when destroyed (OnDestroy only for awoken ones).

#include "engine/core/coroutine.h"
#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace qv {

class GameObject;
class Transform;
class Reflector;
class Routine;
class RoutineHandle;
class World;
class Collider2D;
class Collision2D;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  World* world() const;

  /// Disabled components get no Update calls; OnDisable/OnEnable fire on change.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  /// Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;

  /// True once Destroy was called on it (it goes at the end of the frame).
  bool IsDestroyPending() const { return destroyPending_; }

  /// Registered type name (set by QV_COMPONENT), e.g. "SpriteRenderer".
  virtual const char* TypeName() const { return "Component"; }
  /// Visits every serialised field (scene/prefab loading, Instantiate).
  virtual void Reflect(Reflector&) {}

  // Lifecycle.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Physics callbacks, delivered after the step (the physics module fills them).
  virtual void OnTriggerEnter2D(Collider2D&) {}
  virtual void OnTriggerExit2D(Collider2D&) {}
  virtual void OnCollisionEnter2D(Collision2D&) {}
  virtual void OnCollisionExit2D(Collision2D&) {}

  /// Starts a routine owned by this component: it runs at once up to its
  /// first suspension, then is resumed once per frame. It ends with the
  /// object (destroyed or deactivated) or on StopRoutine/StopAllRoutines.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& routine);
  void StopAllRoutines();

  /// Unity's Object.name: the owning object's name.
  const std::string& name() const;
  bool CompareTag(std::string_view tag) const;

  template <class T>
  T* GetComponent() const;

 private:
  friend class GameObject;
  friend class World;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable delivered and OnDisable not yet
  bool destroyPending_ = false;
};

}  // namespace qv

/// Put in the public part of a component class: names its type for the registry.
#define QV_COMPONENT(Type)                                    \
 public:                                                      \
  static constexpr const char* kTypeName = #Type;             \
  const char* TypeName() const override { return kTypeName; } \
                                                              \
 private:
