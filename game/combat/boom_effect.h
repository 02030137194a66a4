#pragma once
// BoomEffect: a burst of fragments — the apple shot off a head, the explosion
// of a delayed-damage arrow. The fragments are child objects with their own
// 2D rigid bodies, inactive until the burst. Touching the ground (layer
// "Ground") the effect splats: its own sprite hides and the fragments fly up.

#include <glm/vec2.hpp>

#include "engine/core/component.h"

namespace qv::game {

class BoomEffect : public Component {
  QV_COMPONENT(BoomEffect)

 public:
  /// Bursts in Start (effect assets that are spawned to go off, such as
  /// "Prefab/BoomEffect"); the apple waits for its hit.
  bool playOnStart = false;

  void Reflect(Reflector& r) override;
  void Start() override;
  void OnCollisionEnter2D(Collision2D& collision) override;
  /// The apple's collider is a trigger: a fallen apple splats the same way.
  void OnTriggerEnter2D(Collider2D& other) override;

  /// Every fragment below (inactive ones included, not the object itself) is
  /// activated, detached, made dynamic, pushed with RandomForce() and destroyed 2 s later.
  void Play();
  /// Up and to the right, 200 to 400.
  static glm::vec2 RandomForce();
  /// Anywhere in the upper half, 100 to 200.
  static glm::vec2 RandomForce2();

 private:
  void Burst(bool splat);
  void Splat(GameObject* other);
};

}  // namespace qv::game
