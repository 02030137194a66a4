#pragma once
// Joint2D: base of the 2D joints, as Unity's AnchoredJoint2D.
//
// A joint binds the Rigidbody2D on its own object to `connectedBody`, or to a
// fixed point of the world when there is none. It is built at the next physics
// step once both bodies exist, so its fields may be set right after
// AddComponent. When the connected body is destroyed the joint lets go for
// good: connectedBody() reads null and nothing is re-attached to the world.

#include <limits>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"

class b2Body;
class b2Joint;
class b2World;

namespace qv {

class Rigidbody2D;
class PhysicsSystem;

class Joint2D : public Component {
 public:
  ~Joint2D() override;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

  /// The other body, or null for the world (also null once that body was destroyed).
  Rigidbody2D* connectedBody() const;
  void SetConnectedBody(Rigidbody2D* body);
  /// Joint point in this object's local space.
  glm::vec2 anchor() const { return anchor_; }
  void SetAnchor(glm::vec2 value);
  /// Joint point in the connected object's local space (world space without one).
  glm::vec2 connectedAnchor() const { return connectedAnchor_; }
  void SetConnectedAnchor(glm::vec2 value);
  /// When true the connected anchor is computed, when the joint is built, so that
  /// both anchors meet where `anchor` is.
  bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
  void SetAutoConfigureConnectedAnchor(bool value);
  /// Whether the two joined bodies still collide with each other.
  bool enableCollision() const { return enableCollision_; }
  void SetEnableCollision(bool value);
  /// Reaction above which the joint breaks (its component is destroyed); infinite by default.
  float breakForce() const { return breakForce_; }
  void SetBreakForce(float value) { breakForce_ = value; }
  float breakTorque() const { return breakTorque_; }
  void SetBreakTorque(float value) { breakTorque_ = value; }

  /// Rigidbody2D on this object (the joint's own body).
  Rigidbody2D* attachedRigidbody() const;
  /// Holding now: built, and both bodies alive.
  bool isConnected() const { return joint_ != nullptr; }
  /// Reaction at the anchor during the last step.
  glm::vec2 reactionForce() const;
  float reactionTorque() const;

 protected:
  struct BuildInfo {
    b2Body* bodyA;  // connected body, or the world's ground
    b2Body* bodyB;  // own body
    glm::vec2 localAnchorA, localAnchorB;
    float referenceAngle;  // own angle minus connected angle, radians
    bool mirrored;         // own object drawn mirrored (negative world scale)
  };
  /// Makes the Box2D joint for the prepared bodies and anchors.
  virtual b2Joint* CreateJoint(b2World& world, const BuildInfo& info) = 0;
  /// Drops the Box2D joint so it is built again (after a field change).
  void Invalidate();
  b2Joint* joint() const { return joint_; }
  bool mirrored() const { return mirrored_; }

 private:
  friend class PhysicsSystem;

  Handle<Rigidbody2D> connectedBody_;
  glm::vec2 anchor_{0.0f};
  glm::vec2 connectedAnchor_{0.0f};
  bool autoConfigure_ = true;
  bool enableCollision_ = false;
  float breakForce_ = std::numeric_limits<float>::infinity();
  float breakTorque_ = std::numeric_limits<float>::infinity();

  // Owned by PhysicsSystem.
  PhysicsSystem* system_ = nullptr;
  b2Joint* joint_ = nullptr;
  bool needsBuild_ = false;
  bool mirrored_ = false;
  int index_ = -1;
};

}  // namespace qv
