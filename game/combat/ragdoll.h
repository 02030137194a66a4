#pragma once
// Ragdoll: the common fighter — a stick figure on a platform with a bow in an
// animated arm chain, a health bar under it and body parts arrows can hit.
//
// It finds its parts when its battle calls Appear, runs the draw cycle (begin,
// move and end of a draw, the draw pose, loosing), takes hits (damage, head
// multiplier, delayed damage, slowing, freezing, blood) and dies by switching
// its body parts from animation to free physics. HeroRagdoll, EnemyRagdoll and
// NetPlayer feed it points and decide when to loose.
//
// The asset it expects (see content/Prefab/HeroRig.prefab.json):
//   <fighter>            Ragdoll subclass, Animator, AudioSource, PhysicsController
//     body/head          SpriteRenderer (tinted), collider, kinematic Rigidbody2D
//     body/arms          the arm chain's root, turned to the aim
//       armLT/armLB/bow  with children "bowString1", "bowString2" and "arrow"
//   and beside the fighter, under its parent: Platform/Health/SpriteGreen and
//   Platform/Health/BloodMask.

#include <memory>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/combat/side_enum.h"

namespace qv {
class Animator;
class AnimationClip;
class AudioClip;
class Collider2D;
class Prefab;
class SpriteRenderer;
}  // namespace qv

namespace qv::game {

class Arrow;
class ArrowRow;

class Ragdoll : public Component {
  QV_COMPONENT(Ragdoll)

 public:
  /// A draw below this strength looses nothing.
  static constexpr float kMinShootRate = 0.2f;
  /// Seconds after a hit that an arrow's delayed damage lands.
  static constexpr float kDelayDamageSeconds = 2.0f;

  void Reflect(Reflector& r) override;

  // ---- the virtual operations, in their slot order ----
  /// Finds the parts, starts the asset loads and draws the health bar. The battle
  /// sets arrowId (and the subclass's row) first.
  virtual void Appear();
  /// Starts a draw at a world point; refused while cooling down, dead, frozen or paused.
  virtual bool TouchBegin(glm::vec2 point);
  virtual bool TouchMove(glm::vec2 point);
  /// Ends the draw there and looses (Shoot).
  virtual bool TouchEnd(glm::vec2 point);
  /// Poses the draw: samples aimingClip at aimingRate. Subclasses set the strength
  /// and the arm angle first.
  virtual void Aiming();
  /// Looses a real arrow; the base only wakes the animator.
  virtual void AddPhysArrow();
  /// An arrow struck `collider`, one of this fighter's parts.
  virtual void HurtByArrow(Arrow* arrow, Collider2D* collider, float power);
  virtual void Die();

  // ---- non-virtual operations ----
  /// Plays the animator state of that name at once ("IdleApple").
  void PlayAni(std::string_view aniName);
  void SetHealth(int v);
  /// Looses at the end of a draw: below kMinShootRate only the shot sound and "reset".
  void Shoot();
  /// Gives the bow and the nocked arrow bodies of their own and pushes them (death throw).
  void AddBowForce(glm::vec2 bowForce, glm::vec2 arrowForce);
  void RefreshHealth();
  void AddBloodEffect(bool isHead, glm::vec3 pos, glm::vec3 rot);
  void ResetBowString();
  /// Moves the fighter and all its descendants to "IgnoreAllExceptGround".
  void IgnorePhysics();
  /// Sets the layer of `obj` and of every descendant; null does nothing.
  static void ResetLayer(GameObject* obj, int newLayer);

  /// Where the main camera's ray through a screen point meets the plane z = `z`.
  static glm::vec3 WorldPositionOnPlane(glm::vec2 screenPoint, float z);
  /// Wraps into [0, 360].
  static float NormalizeAngle(float angle);
  static float ToRadius(float angle);
  static float ToAngle(float radius);
  static constexpr float kPi = 3.1415927f;

  // The draw rules every fighter shares.
  /// Strength of a drag: the first world unit is slack, full strength at 6 units.
  static float DrawStrength(glm::vec2 drag);
  static constexpr float kDrawSlack = 1.0f;
  static constexpr float kFullDrawDrag = 6.0f;
  /// Direction of a drag in degrees, in [0, 360].
  static float DragAngle(glm::vec2 drag);
  /// The arm angle for a drag direction `d` (degrees): LEFT aims within 60 degrees of
  /// +x; RIGHT (mirrored) keeps 75 degrees either side of a drag toward +x.
  static float ClampAim(SideEnum side, float d);
  /// Moves `current` toward `target` by at most `maxDistance`, landing on it exactly.
  static glm::vec2 MoveTowards(glm::vec2 current, glm::vec2 target, float maxDistance);
  /// The engine's approximate equality of two points.
  static bool SamePoint(glm::vec2 a, glm::vec2 b);

  /// The arrow row of arrowId, looked up in Appear.
  const ArrowRow* arrowRow() const { return arrowRow_; }
  /// The arrow template named by the row, once loaded.
  const std::shared_ptr<Prefab>& arrowTemplate() const { return arrowTemplate_; }

  // ---- state (read and written by the subclasses, the battles and tests) ----
  Handle<Animator> amtr;
  glm::vec2 startPosition{0.0f};
  glm::vec2 endPosition{0.0f};
  glm::vec2 touchPoint{0.0f};
  float effectTime = 0;
  float aimingRate = 0;
  /// The draw pose, sampled at aimingRate seconds (the clip covers 0 to 1 s).
  std::shared_ptr<AnimationClip> aimingClip;
  Handle<Transform> armTFM;
  Handle<Transform> bowTFM;
  Handle<Transform> arrowTFM;
  Handle<SpriteRenderer> arrowImg;
  Handle<Transform> healthGreenTFM;
  Handle<Transform> healthRedTFM;
  int maxHealth = 2;
  int currentHealth = 2;
  Handle<Transform> bowString1;
  Handle<Transform> bowString2;
  glm::vec3 bowString1Position{0.0f}, bowString2Position{0.0f};
  glm::vec3 nowString1Rotation{0.0f}, bowString2Rotation{0.0f};
  glm::vec3 bowString1Scale{1.0f}, bowString2Scale{1.0f};
  std::shared_ptr<AudioClip> soundShoot, soundDamage1, soundDamage2;
  bool IsDead = false;
  Handle<Transform> RagdollTFM;
  float speedAiming = 1;
  float sleepingTime = 0.5f;
  int headCrit = 2;
  int arrowId = 1;
  bool isFrozen = false;
  bool isSlowing = false;
  bool isSleeping = false;
  int maxPower = 1000;
  Handle<SpriteRenderer> headRender;
  Color headColor = Color::Black();
  Color slowingColor = Color::Green();
  /// The slowed head in the colour-blind-safe palette (sky blue, not green).
  static constexpr Color kSafeSlowingColor = Color::FromBytes(86, 180, 233);
  static const char* const kSlowBadge;
  static const char* const kFrozenBadge;
  static const char* const kBurnBadge;
  Color frozenColor = Color::White();
  SideEnum side = SideEnum::LEFT;
  /// The arm angle as the aiming rule gives it (what the duel sends as "aimingAngle"):
  /// for a fighter mirrored by a negative x scale the arm is drawn at this + 180.
  float aimAngle = 0;

  /// Turns the arm to aim angle `a`. A mirrored fighter draws its arm through the
  /// mirror, so the rotation is set to −a there: the arm then shows a + 180, where
  /// the arrow flies, instead of 180 − a.
  void SetArmAngle(float a);
  /// The world direction the nocked arrow points in as drawn (mirror included):
  /// where an arrow loosed now flies, and where the aiming line starts.
  glm::vec2 NockDirection() const;
  /// The fighter or one of its parents has a negative x scale.
  bool IsMirrored() const;

 protected:
  /// Switches physics on through the PhysicsController on this fighter or its
  /// nearest ancestor; the figure collapses.
  void EnablePhysics();
  /// Sets the head's tint when it has a renderer.
  void TintHead(const Color& c);
  /// A badge over the head naming the effect by its shape ("Texture2D/EffectSlow"…),
  /// so the effect does not rest on the tint's colour alone; empty takes it away.
  void ShowEffectBadge(const std::string& sprite);
  /// Counts a slow or freeze down by `dt`; clears both once `effectTime` is at or
  /// below `threshold` (the subclasses' per-frame step).
  void CountDownEffect(float dt, float threshold);
  /// A copy of the arrow template on that layer; null while the template or the
  /// nocked arrow is missing.
  GameObject* MakeArrow(const char* layerName);
  /// Places the new arrow on the nocked one, turned to `rotation`, scaled by the
  /// fighter's y scale, and launches it along `flightDegrees` with the draw's force.
  void Launch(GameObject* arrow, glm::quat rotation, float flightDegrees);
  /// Launch along the nocked arrow as drawn (NockDirection).
  void LaunchAlongNock(GameObject* arrow);

 private:
  void DelayedDamage(Handle<Arrow> arrow, const ArrowRow* row);
  /// The explosion of a delayed-damage arrow, shown on the arrow.
  static void DelayedDamageEffect(Handle<Arrow> arrow);

  const ArrowRow* arrowRow_ = nullptr;
  std::shared_ptr<Prefab> arrowTemplate_;
  Handle<GameObject> effectBadge_;
  std::string effectBadgeSprite_;
  // Blood bursts: small, middle, large.
  std::shared_ptr<Prefab> enemyBlood_[3];
  std::shared_ptr<Prefab> heroBlood_[3];
};

}  // namespace qv::game
