#include "engine/physics/physics_system.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/collision2d.h"
#include "engine/physics/frame2d.h"
#include "engine/physics/joint2d.h"
#include "engine/physics/physics_system_detail.h"
#include "engine/physics/rigidbody2d.h"

namespace qv {

// ---- Box2D callbacks -------------------------------------------------------

class PhysicsSystem::Listener final : public b2ContactListener,
                                      public b2ContactFilter,
                                      public b2DestructionListener {
 public:
  explicit Listener(PhysicsSystem& s) : sys(s) {}
  void BeginContact(b2Contact* contact) override { sys.OnBeginContact(contact); }
  void EndContact(b2Contact* contact) override { sys.OnEndContact(contact); }
  // Reads the objects' layers as they are now; a changed layer is refiltered each step.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const Collider2D* ca = ColliderOf(a);
    const Collider2D* cb = ColliderOf(b);
    if (!ca || !cb) return true;
    int la = ca->gameObject()->layer();
    int lb = cb->gameObject()->layer();
    return (Physics2D::GetLayerCollisionMask(la) >> lb) & 1u;
  }
  void SayGoodbye(b2Joint* joint) override { sys.OnJointGoodbye(joint); }
  void SayGoodbye(b2Fixture*) override {}

 private:
  PhysicsSystem& sys;
};

// ---- life ------------------------------------------------------------------

PhysicsSystem::PhysicsSystem()
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))),
      listener_(std::make_unique<Listener>(*this)) {
  world_->SetContactListener(listener_.get());
  world_->SetContactFilter(listener_.get());
  world_->SetDestructionListener(listener_.get());
  b2BodyDef ground;
  ground_ = world_->CreateBody(&ground);
}

PhysicsSystem::~PhysicsSystem() {
  // Objects normally leave before the systems do; anything still registered
  // forgets its Box2D pointers so that its destructor touches nothing.
  for (Rigidbody2D* rb : bodies_) {
    rb->body_ = nullptr;
    rb->system_ = nullptr;
    rb->index_ = -1;
    rb->colliders_.clear();
  }
  for (Collider2D* c : colliders_) {
    c->body_ = nullptr;
    c->fixtures_.clear();
    c->rigidbody_ = nullptr;
    c->system_ = nullptr;
    c->index_ = -1;
  }
  for (Joint2D* j : joints_) {
    j->joint_ = nullptr;
    j->system_ = nullptr;
    j->index_ = -1;
  }
  world_->SetContactListener(nullptr);
  world_->SetDestructionListener(nullptr);
  world_.reset();
}

glm::vec2 PhysicsSystem::gravity() const { return ToGlm(world_->GetGravity()); }
void PhysicsSystem::SetGravity(glm::vec2 g) {
  if (!std::isfinite(g.x) || !std::isfinite(g.y)) {
    QV_LOG_WARN("gravity must be finite");
    return;
  }
  world_->SetGravity(ToB2(g));
}
int PhysicsSystem::bodyCount() const { return world_->GetBodyCount(); }
int PhysicsSystem::contactCount() const { return world_->GetContactCount(); }
int PhysicsSystem::jointCount() const { return world_->GetJointCount(); }

// ---- bodies ----------------------------------------------------------------

void PhysicsSystem::AddBody(Rigidbody2D* rb) {
  if (rb->body_) return;
  if (world_->IsLocked()) {
    QV_LOG_ERROR("a body cannot be added while the physics steps");
    return;
  }
  const glm::mat4& m = rb->transform()->localToWorldMatrix();
  Frame2D f = FrameOf(m);
  b2BodyDef d;
  d.type = BodyTypeOf(rb->bodyType_);
  d.position = ToB2(f.p);
  d.angle = f.angle;
  d.linearVelocity = ToB2(rb->velocity_);
  d.angularVelocity = rb->angularVelocity_;
  d.linearDamping = rb->drag_;
  d.angularDamping = rb->angularDrag_;
  d.fixedRotation = rb->freezeRotation_;
  d.bullet = rb->detection_ == CollisionDetectionMode2D::Continuous;
  d.enabled = rb->simulated_;
  d.gravityScale = rb->gravityScale_;
  d.userData.pointer = reinterpret_cast<uintptr_t>(rb);
  rb->body_ = world_->CreateBody(&d);
  rb->system_ = this;
  rb->framePos_ = f.p;
  rb->frameAngle_ = f.angle;
  rb->frameSin_ = f.s;
  rb->frameCos_ = f.c;
  rb->sig_ = Signature(m);
  rb->lastPos_ = f.p;
  rb->lastAngle_ = f.angle;
  rb->index_ = int(bodies_.size());
  bodies_.push_back(rb);
  order_.push_back(rb);

  // Colliders below that were static or on an outer body now belong to this one.
  for (Collider2D* c : rb->gameObject()->GetComponentsInChildren<Collider2D>()) {
    if (c->system_ != this || c->index_ < 0 || c->rigidbody_ == rb) continue;
    if (FindBody(c) != rb) continue;
    Detach(c);
    Attach(c);
  }
  ApplyMass(rb);
}

void PhysicsSystem::RemoveBody(Rigidbody2D* rb) {
  if (!rb->body_) return;
  if (world_->IsLocked()) {
    QV_LOG_ERROR("a body cannot be removed while the physics steps");
    return;
  }
  std::vector<Collider2D*> attached = std::move(rb->colliders_);
  rb->colliders_.clear();
  // Box2D takes the body's joints and contacts with it (joints say goodbye first).
  destroyingBody_ = rb->body_;
  world_->DestroyBody(rb->body_);
  destroyingBody_ = nullptr;
  rb->body_ = nullptr;
  rb->system_ = nullptr;
  size_t i = size_t(rb->index_);
  bodies_[i] = bodies_.back();
  bodies_[i]->index_ = int(i);
  bodies_.pop_back();
  rb->index_ = -1;
  order_.erase(std::find(order_.begin(), order_.end(), rb));
  for (Collider2D* c : attached) {
    c->fixtures_.clear();
    c->body_ = nullptr;
    c->rigidbody_ = nullptr;
    c->ownsBody_ = false;
  }
  // Colliders that stay (the body alone was removed) go to the next body up, or become static.
  for (Collider2D* c : attached)
    if (c->index_ >= 0 && c->isActiveAndEnabled() && !c->gameObject()->IsDestroyPending())
      Attach(c);
}

void PhysicsSystem::ApplyMass(Rigidbody2D* rb) {
  b2Body* b = rb->body_;
  if (!b || b->GetType() != b2_dynamicBody || world_->IsLocked()) return;
  // Box2D recomputes mass from density on every fixture or type change: put
  // the explicit mass back, keeping the shapes' centre and scaling their inertia.
  b->ResetMassData();
  if (rb->useAutoMass_) return;
  b2MassData md;
  b->GetMassData(&md);
  float c2 = b2Dot(md.center, md.center);
  float centralI = md.I - md.mass * c2;
  float factor = md.mass > 0 ? rb->mass_ / md.mass : 1.0f;
  float scaledI = centralI * factor;
  md.mass = rb->mass_;
  // Box2D asserts a positive central inertia; a body without area keeps rotation locked.
  md.I = scaledI > 1e-6f * (1.0f + md.mass * c2) ? scaledI + md.mass * c2 : 0.0f;
  b->SetMassData(&md);
}

void PhysicsSystem::SetBodyType(Rigidbody2D* rb) {
  b2Body* b = rb->body_;
  if (!b) return;
  if (world_->IsLocked()) {
    QV_LOG_ERROR("a body type cannot change while the physics steps");
    return;
  }
  b->SetType(BodyTypeOf(rb->bodyType_));
  FindNewContactsNextStep();
  ApplyMass(rb);
  // A body that turns dynamic starts from where it is; only a later move of
  // its transform places it anew.
  rb->lastPos_ = ToGlm(b->GetPosition());
  rb->lastAngle_ = b->GetAngle();
}

// ---- stepping --------------------------------------------------------------

void PhysicsSystem::OnFixedStep() {
  World* w = World::Current();
  Step(w ? w->time.fixedDeltaTime : 0.02f);
}

void PhysicsSystem::Step(float dt) {
  if (!(dt > 0) || world_->IsLocked()) return;
  lastDt_ = dt;
  SyncBeforeStep(dt);
  world_->Step(dt, velocityIterations, positionIterations);
  SyncAfterStep(dt);
  DeliverEvents();
}

void PhysicsSystem::SyncBeforeStep(float dt) {
  // Bodies: read each transform's frame (only recomputed when its matrix moved).
  for (Rigidbody2D* rb : bodies_) {
    const glm::mat4& m = rb->transform()->localToWorldMatrix();
    glm::vec4 sig = Signature(m);
    bool moved = sig != rb->sig_;
    if (moved) {
      Frame2D f = FrameOf(m);
      rb->framePos_ = f.p;
      rb->frameAngle_ = f.angle;
      rb->frameSin_ = f.s;
      rb->frameCos_ = f.c;
      rb->sig_ = sig;
    }
    if (!rb->simulated_) continue;
    b2Body* b = rb->body_;
    switch (rb->bodyType_) {
      case RigidbodyType2D::Dynamic:
        if (moved) {  // the game moved it: place it there
          float a = NearAngle(rb->frameAngle_, b->GetAngle());
          b->SetTransform(ToB2(rb->framePos_), a);
          b->SetAwake(true);
          rb->lastPos_ = rb->framePos_;
          rb->lastAngle_ = a;
        }
        break;
      case RigidbodyType2D::Static:
        if (moved) b->SetTransform(ToB2(rb->framePos_), NearAngle(rb->frameAngle_, b->GetAngle()));
        break;
      case RigidbodyType2D::Kinematic: {
        // Velocity that lands on the transform's pose at the end of the step, so
        // contacts see the motion; a jump beyond Box2D's per-step limits is a teleport.
        b2Vec2 cp = b->GetPosition();
        float ca = b->GetAngle();
        glm::vec2 dp = rb->framePos_ - ToGlm(cp);
        float da = WrapPi(rb->frameAngle_ - ca);
        float dp2 = glm::dot(dp, dp);
        if (dp2 < 1e-12f && std::abs(da) < 1e-6f) {
          if (b->GetLinearVelocity().LengthSquared() > 0 || b->GetAngularVelocity() != 0) {
            b->SetLinearVelocity(b2Vec2_zero);
            b->SetAngularVelocity(0);
          }
        } else if (dp2 > 0.95f * b2_maxTranslationSquared ||
                   std::abs(da) > 0.95f * b2_maxRotation) {
          b->SetTransform(ToB2(rb->framePos_), ca + da);
          b->SetLinearVelocity(b2Vec2_zero);
          b->SetAngularVelocity(0);
        } else {
          b->SetLinearVelocity(ToB2(dp / dt));
          b->SetAngularVelocity(da / dt);
        }
        break;
      }
    }
  }

  // Colliders: layer changes, new attachments, scale or placement on the body changed.
  for (size_t i = 0; i < colliders_.size(); ++i) {
    Collider2D* c = colliders_[i];
    int layer = c->gameObject()->layer();
    if (layer != c->layer_) {
      c->layer_ = layer;
      Refilter(c);
    }
    if (!c->body_) {
      Attach(c);
      continue;
    }
    Transform* t = c->transform();
    if (t->parent() != c->parentAtBuild_) {
      if (FindBody(c) != c->rigidbody_) {
        RebuildCollider(c);
        continue;
      }
      c->parentAtBuild_ = t->parent();
    }
    const glm::mat4& m = t->localToWorldMatrix();
    if (Rigidbody2D* rb = c->rigidbody_) {
      ShapeMap map = MapInto(m, rb->framePos_, rb->frameSin_, rb->frameCos_);
      if (!SameMap(map, c->map_)) RebuildCollider(c);
    } else {
      Frame2D f = FrameOf(m);
      ShapeMap map = MapInto(m, f);
      if (!SameMap(map, c->map_)) {
        RebuildCollider(c);
        continue;
      }
      b2Body* b = c->body_;
      if (glm::distance(ToGlm(b->GetPosition()), f.p) > 1e-6f ||
          std::abs(WrapPi(f.angle - b->GetAngle())) > 1e-6f)
        b->SetTransform(ToB2(f.p), NearAngle(f.angle, b->GetAngle()));
    }
  }

  for (size_t i = 0; i < joints_.size(); ++i) {
    Joint2D* j = joints_[i];
    if (!j->joint_ && j->needsBuild_) BuildJoint(j);
  }
}

void PhysicsSystem::SyncAfterStep(float dt) {
  // Parents are written before their children: a child's world pose is set
  // relative to its parent's final one.
  bool sorted = true;
  int previous = -1;
  for (Rigidbody2D* rb : order_) {
    int d = 0;
    for (Transform* t = rb->transform()->parent(); t; t = t->parent()) ++d;
    rb->depth_ = d;
    if (d < previous) sorted = false;
    previous = d;
  }
  if (!sorted)
    std::stable_sort(order_.begin(), order_.end(), [](const Rigidbody2D* a, const Rigidbody2D* b) {
      return a->depth_ < b->depth_;
    });

  for (Rigidbody2D* rb : order_) {
    if (rb->bodyType_ != RigidbodyType2D::Dynamic || !rb->simulated_) continue;
    b2Body* b = rb->body_;
    b2Vec2 p = b->GetPosition();
    float a = b->GetAngle();
    Transform* t = rb->transform();
    const glm::mat4& m = t->localToWorldMatrix();
    glm::vec4 sig = Signature(m);
    bool same = sig == rb->sig_;
    // A resting body under a resting parent has nothing to write.
    if (same && p.x == rb->lastPos_.x && p.y == rb->lastPos_.y && a == rb->lastAngle_) continue;
    float z = m[3][2];
    float current = same ? rb->frameAngle_ : FrameOf(m).angle;
    float delta = WrapPi(a - current);
    if (delta != 0.0f) {
      // Turning the world pose about z is a turn of the local rotation about z,
      // the other way round under a mirrored parent; other angles stay.
      float sign = 1.0f;
      if (Transform* parent = t->parent())
        sign = Det2(parent->localToWorldMatrix()) < 0 ? -1.0f : 1.0f;
      t->SetLocalRotation(glm::angleAxis(sign * delta, glm::vec3(0, 0, 1)) * t->localRotation());
    }
    t->SetPosition(glm::vec3(p.x, p.y, z));
    const glm::mat4& written = t->localToWorldMatrix();
    Frame2D f = FrameOf(written, a);
    rb->sig_ = Signature(written);
    rb->framePos_ = f.p;
    rb->frameAngle_ = a;
    rb->frameSin_ = f.s;
    rb->frameCos_ = f.c;
    rb->lastPos_ = ToGlm(p);
    rb->lastAngle_ = a;
  }

  // Joints pulled harder than they can hold break, as in Unity: the component goes.
  float invDt = 1.0f / dt;
  for (size_t i = 0; i < joints_.size(); ++i) {
    Joint2D* j = joints_[i];
    if (!j->joint_ || (std::isinf(j->breakForce_) && std::isinf(j->breakTorque_))) continue;
    float force = j->joint_->GetReactionForce(invDt).Length();
    float torque = std::abs(j->joint_->GetReactionTorque(invDt));
    if (force > j->breakForce_ || torque > j->breakTorque_) {
      QV_LOG_DEBUG("joint on '" << j->gameObject()->name << "' broke (force " << force << ")");
      world_->DestroyJoint(j->joint_);
      j->joint_ = nullptr;
      j->needsBuild_ = false;
      Destroy(j);
    }
  }
}

}  // namespace qv
