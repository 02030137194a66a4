#pragma once
// Rigidbody2D: puts an object under 2D physics, as Unity's Rigidbody2D.
//
// Dynamic bodies drive their transform (world x, y and the rotation about z;
// the z position and the other rotations are kept). Kinematic bodies follow
// their transform: each step they get the velocity that reaches the
// transform's pose, so animated parts push and touch correctly. Static bodies
// move only when their transform is changed.
//
// The body exists while the component is enabled on an active object. Values
// set before that are kept and applied when it is created.

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"

class b2Body;

namespace qv {

class Collider2D;
class PhysicsSystem;
template <class T, class Enable>
struct FieldCodec;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode2D { Force = 0, Impulse = 1 };
enum class CollisionDetectionMode2D { Discrete = 0, Continuous = 1 };

// Data files write these enums by name ("Kinematic"); numbers are read too.
template <>
struct FieldCodec<RigidbodyType2D, void>;
template <>
struct FieldCodec<CollisionDetectionMode2D, void>;

class Rigidbody2D : public Component {
  QV_COMPONENT(Rigidbody2D)

 public:
  Rigidbody2D() = default;
  ~Rigidbody2D() override;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

  RigidbodyType2D bodyType() const { return bodyType_; }
  void SetBodyType(RigidbodyType2D type);
  /// Unity's legacy switch: kinematic when true, dynamic when false.
  bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
  void SetIsKinematic(bool value) {
    SetBodyType(value ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
  }

  /// Mass of a dynamic body: the explicit value (default 1), or the colliders'
  /// density × area with useAutoMass. Read from the simulated body when there is one.
  float mass() const;
  void SetMass(float mass);
  bool useAutoMass() const { return useAutoMass_; }
  void SetUseAutoMass(bool value);
  /// Rotational inertia about the centre of mass (0 when rotation is frozen).
  float inertia() const;

  float gravityScale() const { return gravityScale_; }
  void SetGravityScale(float scale);
  /// Linear and angular damping.
  float drag() const { return drag_; }
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);
  bool freezeRotation() const { return freezeRotation_; }
  void SetFreezeRotation(bool value);
  /// False takes the body (and its colliders) out of the simulation, keeping it.
  bool simulated() const { return simulated_; }
  void SetSimulated(bool value);
  /// Continuous makes a dynamic body a Box2D bullet: swept against other dynamic bodies too
  /// (against static and kinematic ones every dynamic body is swept).
  CollisionDetectionMode2D collisionDetectionMode() const { return detection_; }
  void SetCollisionDetectionMode(CollisionDetectionMode2D mode);

  /// World units per second. Speeds are capped at 2 units per step by Box2D (100 u/s at 0.02 s).
  glm::vec2 velocity() const;
  void SetVelocity(glm::vec2 v);
  /// Degrees per second, counter-clockwise.
  float angularVelocity() const;
  void SetAngularVelocity(float degreesPerSecond);

  /// Pose of the simulated body (world), or of the transform when there is no body.
  glm::vec2 position() const;
  /// Degrees, counter-clockwise.
  float rotation() const;
  glm::vec2 worldCenterOfMass() const;

  /// Force mode accumulates for the next step (velocity changes by force / mass × step);
  /// Impulse mode changes the velocity at once by impulse / mass. Only dynamic bodies move.
  void AddForce(glm::vec2 force, ForceMode2D mode = ForceMode2D::Force);
  void AddForceAtPosition(glm::vec2 force, glm::vec2 position,
                          ForceMode2D mode = ForceMode2D::Force);
  /// Box2D torque (N·m), or an angular impulse in Impulse mode.
  void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

  bool IsAwake() const;
  void WakeUp();
  void Sleep();

  /// Colliders whose shapes this body carries (its own and its children's without a body).
  const std::vector<Collider2D*>& attachedColliders() const { return colliders_; }

 private:
  friend class PhysicsSystem;
  void ApplyAll();

  RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
  float mass_ = 1.0f;
  bool useAutoMass_ = false;
  float gravityScale_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool freezeRotation_ = false;
  bool simulated_ = true;
  CollisionDetectionMode2D detection_ = CollisionDetectionMode2D::Discrete;
  glm::vec2 velocity_{0.0f};      // kept while there is no body
  float angularVelocity_ = 0.0f;  // radians per second, kept while there is no body

  // Owned by PhysicsSystem while the body exists.
  b2Body* body_ = nullptr;
  PhysicsSystem* system_ = nullptr;
  std::vector<Collider2D*> colliders_;
  int index_ = -1;  // in the system's body list
  int depth_ = 0;   // transform depth, for writing parents before children
  // Frame of the transform at the last sync (position, angle, its sine and cosine),
  // the transform's matrix signature then, and the body pose last written to it.
  glm::vec2 framePos_{0.0f};
  float frameAngle_ = 0, frameSin_ = 0, frameCos_ = 1;
  glm::vec4 sig_{0.0f};
  glm::vec2 lastPos_{0.0f};
  float lastAngle_ = 0;
};

}  // namespace qv
