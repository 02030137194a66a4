#pragma once
// PhysicsSystem: the Box2D world of one World, stepped in OnFixedStep (after
// every FixedUpdate pass) with Time::fixedDeltaTime.
//
// One step:
//   kinematic bodies get the velocity that reaches their transform's pose;
//   dynamic and static bodies whose transform was moved are placed there;
//   colliders whose layer, scale or pose on their body changed are updated;
//   joints waiting for their bodies are built → Box2D step (8 velocity and
//   3 position iterations) → dynamic bodies write their pose to their
//   transforms, parents before children → joints over their break force
//   break → contact events collected during the step are delivered.
//
// Contact events are copied out of Box2D while it steps and delivered after
// it, so callbacks may create, move and destroy anything; bodies created in a
// callback join the next step. An event whose collider was destroyed before
// delivery is dropped. Enter and exit are per collider pair: a capsule's three
// shapes touching a box give one enter.
//
// Get it with World::Current()->GetSystem<PhysicsSystem>().
//
// The implementation by part: physics_system.cpp (life, bodies, stepping),
// physics_colliders.cpp, physics_joints.cpp, physics_contacts.cpp, physics_queries.cpp.

#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/physics/physics2d.h"

class b2World;
class b2Body;
class b2Fixture;
class b2Contact;
class b2Joint;

namespace qv {

class Rigidbody2D;
class Collider2D;
class Joint2D;

class PhysicsSystem final : public System {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;

  void OnFixedStep() override;
  /// One step of `dt` seconds with its transform sync and event delivery (OnFixedStep's work).
  void Step(float dt);

  glm::vec2 gravity() const;
  void SetGravity(glm::vec2 g);
  int velocityIterations = 8;
  int positionIterations = 3;

  /// Box2D bodies (including static colliders' own bodies and the ground), contacts, joints.
  int bodyCount() const;
  int contactCount() const;
  int jointCount() const;

  /// Re-runs the layer filter on every shape (after the collision matrix changed).
  void RefilterAll();

  // Queries behind Physics2D (current world).
  RaycastHit2D Raycast(glm::vec2 origin, glm::vec2 end, uint32_t mask, bool triggers);
  std::vector<RaycastHit2D> RaycastAll(glm::vec2 origin, glm::vec2 end, uint32_t mask,
                                       bool triggers);
  void OverlapPoint(glm::vec2 point, uint32_t mask, bool triggers, std::vector<Collider2D*>& out,
                    bool firstOnly);

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  friend class Joint2D;
  class Listener;

  // Bodies.
  void AddBody(Rigidbody2D* rb);
  void RemoveBody(Rigidbody2D* rb);
  void ApplyMass(Rigidbody2D* rb);
  void SetBodyType(Rigidbody2D* rb);
  // Colliders.
  void AddCollider(Collider2D* c);
  void RemoveCollider(Collider2D* c);
  void RebuildCollider(Collider2D* c);
  void Attach(Collider2D* c);
  void Detach(Collider2D* c);
  void Refilter(Collider2D* c);
  void FindNewContactsNextStep();
  /// Nearest Rigidbody2D with a live body on the collider's object or an ancestor.
  Rigidbody2D* FindBody(const Collider2D* c) const;
  // Joints.
  void AddJoint(Joint2D* j);
  void RemoveJoint(Joint2D* j);
  void DestroyJointOf(Joint2D* j);
  void BuildJoint(Joint2D* j);

  void SyncBeforeStep(float dt);
  void SyncAfterStep(float dt);
  void DeliverEvents();

  // Contact bookkeeping (called by the listener during the step or on shape removal).
  void OnBeginContact(b2Contact* contact);
  void OnEndContact(b2Contact* contact);
  void OnJointGoodbye(b2Joint* joint);

  struct Event {
    enum Kind : uint8_t { None, TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };
    Kind kind = None;
    Handle<Collider2D> a, b;
    int pointCount = 0;
    glm::vec2 points[2]{};
    float separations[2]{};
    glm::vec2 normal{0.0f};            // from a into b
    glm::vec2 relativeVelocity{0.0f};  // b's velocity minus a's
  };
  void DeliverSide(const Event& e, bool sideA);

  struct PairKey {
    uint64_t lo, hi;
    bool trigger;
    bool operator==(const PairKey&) const = default;
  };
  struct PairHash {
    size_t operator()(const PairKey& k) const {
      return size_t(k.lo * 0x9E3779B97F4A7C15ull ^ (k.hi + 0x632BE59BD9B4E019ull + (k.lo << 6)) ^
                    uint64_t(k.trigger));
    }
  };
  struct PairState {
    int touching = 0;    // Box2D contacts of the pair that touch now
    int exitEvent = -1;  // index of an undelivered exit, cancelled if the pair touches again
  };

  std::unique_ptr<b2World> world_;
  std::unique_ptr<Listener> listener_;
  b2Body* ground_ = nullptr;  // the world side of joints without a connected body
  b2Body* destroyingBody_ = nullptr;
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Rigidbody2D*> order_;  // dynamic write-back order, parents first
  std::vector<Collider2D*> colliders_;
  std::vector<Joint2D*> joints_;
  std::vector<Event> events_;
  std::vector<Event> delivering_;
  std::unordered_map<PairKey, PairState, PairHash> pairs_;
  bool pairsHaveExits_ = false;
  bool stepping_ = false;
  float lastDt_ = 0.02f;
};

}  // namespace qv
