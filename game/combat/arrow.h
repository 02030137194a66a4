#pragma once
// Arrow: the projectile every fighter looses. It points where it flies, sticks
// into what it strikes (a fixed joint at its tip) and reports the strike: to
// the fighter it hit (HurtByArrow), or to the battle (birds, scenery).
//
// The asset (content/Prefab/Arrow1.prefab.json): a trigger collider, a 2D
// rigid body of mass 1 and gravity scale 1 that is kinematic until launched, an
// animator with the triggers "fly" and "end", a trail object and a strike sound.
//
// Box2D sweeps no sensor, and a full draw moves an arrow 0.4 units a step (the
// fastest, 2 units) while a head is half a unit wide; so besides its trigger
// callbacks the arrow tests the segment its tip travelled in each step and
// strikes the first collider on it.

#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv {
class Animator;
class AudioClip;
class Collider2D;
class Rigidbody2D;
}  // namespace qv

namespace qv::game {

class ArrowRow;

class Arrow : public Component {
  QV_COMPONENT(Arrow)

 public:
  /// Below this height an arrow is gone for good.
  static constexpr float kFloorY = -30.0f;

  Handle<GameObject> trailObject;
  /// Push on the struck part when the strike kills; passed to HurtByArrow.
  float power = 1000;
  std::shared_ptr<AudioClip> soundConnect;
  /// Struck something solid: triggers are ignored and the arrow stops turning.
  bool isHingeJoint = false;
  Handle<Rigidbody2D> body2d;
  Handle<Animator> amtr;
  Handle<Transform> thisTFM;
  /// Damage and effect columns for the struck fighter; set by the shooter.
  const ArrowRow* Data = nullptr;
  /// The tip in the arrow's own space: where it strikes and where it sticks.
  glm::vec2 tip{1.0f, 0.0f};

  void Reflect(Reflector& r) override;
  void Awake() override;
  void FixedUpdate() override;
  void Update() override;
  void OnTriggerEnter2D(Collider2D& other) override;

  /// Launches with a 2D force (mass 1 and a 0.02 s step: speed = force × 0.02).
  void Shoot(glm::vec2 force);

  /// Strikes `other` as the trigger callback does (tests, the segment test).
  void Strike(Collider2D* other);

 private:
  glm::vec2 TipWorld() const;
  /// Strikes along the tip's last segment; true once stuck.
  bool Sweep();

  bool flying_ = false;
  glm::vec2 lastTip_{0.0f};
  std::vector<Handle<GameObject>> birdsHit_;
};

}  // namespace qv::game
