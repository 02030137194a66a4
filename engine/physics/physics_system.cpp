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
#include "engine/physics/rigidbody2d.h"

namespace qv {
namespace {

// Box2D 2.4 keeps user data as an integer; ours is always a live component's address.
Collider2D* ColliderOf(const b2Fixture* f) {
  return reinterpret_cast<Collider2D*>(  // NOLINT(performance-no-int-to-ptr)
      const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

b2BodyType BodyTypeOf(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    case RigidbodyType2D::Dynamic: break;
  }
  return b2_dynamicBody;
}

// Box2D keeps angles unwrapped, and joints compare them as they are: a body
// placed at an angle must land within half a turn of where it was, or a weld
// would unwind a full turn.
float NearAngle(float target, float current) { return current + WrapPi(target - current); }

// The library is built with its asserts on, so every shape is checked first:
// Box2D's own gift-wrapping hull, after welding points closer than a linear
// slop (twice Box2D's tolerance) and refusing slivers.
int ConvexHull(const glm::vec2* in, int count, b2Vec2* out) {
  if (count < 3 || count > b2_maxPolygonVertices) return 0;
  b2Vec2 ps[b2_maxPolygonVertices];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(in[i].x) || !std::isfinite(in[i].y)) return 0;
    b2Vec2 v = ToB2(in[i]);
    bool unique = true;
    for (int j = 0; j < n; ++j)
      if (b2DistanceSquared(v, ps[j]) < b2_linearSlop * b2_linearSlop) {
        unique = false;
        break;
      }
    if (unique) ps[n++] = v;
  }
  if (n < 3) return 0;
  int i0 = 0;
  for (int i = 1; i < n; ++i)
    if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
  int hull[b2_maxPolygonVertices];
  int m = 0;
  int ih = i0;
  for (;;) {
    if (m >= n) return 0;
    hull[m] = ih;
    int ie = 0;
    for (int j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      b2Vec2 r = ps[ie] - ps[hull[m]];
      b2Vec2 v = ps[j] - ps[hull[m]];
      float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return 0;
  float area = 0;
  for (int i = 0; i < m; ++i) {
    out[i] = ps[hull[i]];
    area += b2Cross(ps[hull[i]], ps[hull[(i + 1) % m]]);
  }
  return 0.5f * std::abs(area) > 1e-5f ? m : 0;
}

uint64_t KeyOf(const Collider2D* c) { return c->GetInstanceId(); }

}  // namespace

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

// ---- colliders -------------------------------------------------------------

Rigidbody2D* PhysicsSystem::FindBody(const Collider2D* c) const {
  for (Transform* t = c->transform(); t; t = t->parent())
    for (const auto& comp : t->gameObject()->components()) {
      auto* rb = dynamic_cast<Rigidbody2D*>(comp.get());
      if (rb && rb->body_ && rb->system_ == this) return rb;
    }
  return nullptr;
}

void PhysicsSystem::AddCollider(Collider2D* c) {
  if (c->index_ >= 0) return;
  c->system_ = this;
  c->index_ = int(colliders_.size());
  colliders_.push_back(c);
  c->layer_ = c->gameObject()->layer();
  Attach(c);
}

void PhysicsSystem::RemoveCollider(Collider2D* c) {
  if (c->index_ < 0) return;
  Detach(c);
  size_t i = size_t(c->index_);
  colliders_[i] = colliders_.back();
  colliders_[i]->index_ = int(i);
  colliders_.pop_back();
  c->index_ = -1;
  c->system_ = nullptr;
}

void PhysicsSystem::RebuildCollider(Collider2D* c) {
  if (c->index_ < 0) return;
  Detach(c);
  Attach(c);
}

void PhysicsSystem::Attach(Collider2D* c) {
  if (world_->IsLocked()) {
    QV_LOG_ERROR("a collider cannot be attached while the physics steps");
    return;
  }
  Transform* t = c->transform();
  const glm::mat4& m = t->localToWorldMatrix();
  Rigidbody2D* rb = FindBody(c);
  Frame2D f;
  if (rb) {
    f = FrameOf(rb->transform()->localToWorldMatrix());
    c->body_ = rb->body_;
    c->ownsBody_ = false;
  } else {
    f = FrameOf(m);
    b2BodyDef d;
    d.type = b2_staticBody;
    d.position = ToB2(f.p);
    d.angle = f.angle;
    c->body_ = world_->CreateBody(&d);
    c->ownsBody_ = true;
  }
  c->rigidbody_ = rb;
  c->parentAtBuild_ = t->parent();
  c->layer_ = c->gameObject()->layer();
  c->map_ = MapInto(m, f);

  ShapeSink sink;
  c->BuildShapes(c->map_, sink);
  b2FixtureDef fd;
  fd.density = std::isfinite(c->density_) ? std::max(0.0f, c->density_) : 0.0f;
  fd.friction = std::isfinite(c->friction_) ? std::max(0.0f, c->friction_) : 0.0f;
  fd.restitution = std::isfinite(c->bounciness_) ? std::max(0.0f, c->bounciness_) : 0.0f;
  fd.isSensor = c->isTrigger_;
  fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
  int skipped = 0;
  for (const ShapeSink::Shape& s : sink.shapes) {
    if (s.circle) {
      if (!(s.radius >= b2_linearSlop) || !std::isfinite(s.radius) || !std::isfinite(s.center.x) ||
          !std::isfinite(s.center.y)) {
        ++skipped;
        continue;
      }
      b2CircleShape circle;
      circle.m_p = ToB2(s.center);
      circle.m_radius = s.radius;
      fd.shape = &circle;
      c->fixtures_.push_back(c->body_->CreateFixture(&fd));
    } else {
      b2Vec2 hull[b2_maxPolygonVertices];
      int n = ConvexHull(s.points.data(), s.count, hull);
      if (n < 3) {
        ++skipped;
        continue;
      }
      b2PolygonShape poly;
      poly.Set(hull, n);
      fd.shape = &poly;
      c->fixtures_.push_back(c->body_->CreateFixture(&fd));
    }
  }
  if (skipped)
    QV_LOG_WARN(c->TypeName() << " on '" << c->gameObject()->name << "': " << skipped
                              << " shape(s) too small or invalid, left out");
  if (rb) {
    rb->colliders_.push_back(c);
    ApplyMass(rb);
  }
}

void PhysicsSystem::Detach(Collider2D* c) {
  if (!c->body_) return;
  if (world_->IsLocked()) {
    QV_LOG_ERROR("a collider cannot be detached while the physics steps");
    return;
  }
  if (c->ownsBody_) {
    world_->DestroyBody(c->body_);
  } else {
    for (b2Fixture* f : c->fixtures_) c->body_->DestroyFixture(f);
    if (Rigidbody2D* rb = c->rigidbody_) {
      auto& v = rb->colliders_;
      v.erase(std::remove(v.begin(), v.end(), c), v.end());
      ApplyMass(rb);
    }
  }
  c->fixtures_.clear();
  c->body_ = nullptr;
  c->rigidbody_ = nullptr;
  c->ownsBody_ = false;
}

void PhysicsSystem::Refilter(Collider2D* c) {
  for (b2Fixture* f : c->fixtures_) f->Refilter();
  FindNewContactsNextStep();
}

void PhysicsSystem::RefilterAll() {
  for (Collider2D* c : colliders_) Refilter(c);
}

void PhysicsSystem::FindNewContactsNextStep() {
  // Refilter and SetType only touch the broad-phase proxies, whose new pairs
  // Box2D finds at the end of the next step, so they would touch a step late.
  // Placing a body raises the world's flag to look for them at the start.
  if (!world_->IsLocked()) ground_->SetTransform(b2Vec2_zero, 0.0f);
}

// ---- joints ----------------------------------------------------------------

void PhysicsSystem::AddJoint(Joint2D* j) {
  if (j->index_ >= 0) return;
  j->system_ = this;
  j->index_ = int(joints_.size());
  joints_.push_back(j);
  j->needsBuild_ = true;
}

void PhysicsSystem::RemoveJoint(Joint2D* j) {
  if (j->index_ < 0) return;
  DestroyJointOf(j);
  size_t i = size_t(j->index_);
  joints_[i] = joints_.back();
  joints_[i]->index_ = int(i);
  joints_.pop_back();
  j->index_ = -1;
  j->system_ = nullptr;
  j->needsBuild_ = false;
}

void PhysicsSystem::DestroyJointOf(Joint2D* j) {
  if (!j->joint_) return;
  if (world_->IsLocked()) {
    QV_LOG_ERROR("a joint cannot be removed while the physics steps");
    return;
  }
  world_->DestroyJoint(j->joint_);  // no goodbye for joints destroyed explicitly
  j->joint_ = nullptr;
}

void PhysicsSystem::OnJointGoodbye(b2Joint* joint) {
  auto* j = reinterpret_cast<Joint2D*>(  // NOLINT(performance-no-int-to-ptr)
      joint->GetUserData().pointer);
  if (!j) return;
  // One of its bodies is going. If it was the connected one, the next build
  // finds the handle empty and lets go; if it was its own, it waits for a new body.
  j->joint_ = nullptr;
  j->needsBuild_ = true;
}

void PhysicsSystem::BuildJoint(Joint2D* j) {
  Rigidbody2D* own = j->attachedRigidbody();
  if (!own || !own->body_) return;  // waits for its body
  Rigidbody2D* conn = j->connectedBody_.Get();
  if (j->connectedBody_.Id() != 0 && !conn) {
    j->needsBuild_ = false;  // the connected body was destroyed
    return;
  }
  if (conn && !conn->body_) return;  // waits for the connected body
  if (conn == own) {
    QV_LOG_WARN("joint on '" << j->gameObject()->name << "' is connected to its own body");
    j->needsBuild_ = false;
    return;
  }
  const glm::mat4& mo = own->transform()->localToWorldMatrix();
  Frame2D fo = FrameOf(mo);
  glm::vec2 worldAnchor(mo * glm::vec4(j->anchor_, 0.0f, 1.0f));
  Frame2D fc;  // the ground's frame is the world's
  glm::vec2 worldConnected;
  b2Body* bodyA = ground_;
  if (conn) {
    const glm::mat4& mc = conn->transform()->localToWorldMatrix();
    fc = FrameOf(mc);
    if (j->autoConfigure_)
      j->connectedAnchor_ =
          glm::vec2(conn->transform()->InverseTransformPoint(glm::vec3(worldAnchor, mc[3][2])));
    worldConnected = glm::vec2(mc * glm::vec4(j->connectedAnchor_, 0.0f, 1.0f));
    bodyA = conn->body_;
  } else {
    if (j->autoConfigure_) j->connectedAnchor_ = worldAnchor;
    worldConnected = j->connectedAnchor_;
  }
  Joint2D::BuildInfo info;
  info.bodyA = bodyA;
  info.bodyB = own->body_;
  info.localAnchorA = fc.ToLocal(worldConnected);
  info.localAnchorB = fo.ToLocal(worldAnchor);
  info.referenceAngle =
      NearAngle(fo.angle, own->body_->GetAngle()) - NearAngle(fc.angle, bodyA->GetAngle());
  info.mirrored = Det2(mo) < 0;
  j->mirrored_ = info.mirrored;
  j->needsBuild_ = false;
  b2Joint* bj = j->CreateJoint(*world_, info);
  if (!bj) return;
  bj->GetUserData().pointer = reinterpret_cast<uintptr_t>(j);
  j->joint_ = bj;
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

// ---- contacts --------------------------------------------------------------

void PhysicsSystem::OnBeginContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* a = ColliderOf(fa);
  Collider2D* b = ColliderOf(fb);
  if (!a || !b) return;
  bool trigger = fa->IsSensor() || fb->IsSensor();
  uint64_t ka = KeyOf(a), kb = KeyOf(b);
  PairState& st = pairs_[PairKey{std::min(ka, kb), std::max(ka, kb), trigger}];
  if (st.touching++ > 0) return;  // another shape of the same pair already touches
  if (st.exitEvent >= 0) {
    // It left and came back before anyone was told (a shape rebuilt, a body
    // type switched): to the game the pair never parted.
    events_[size_t(st.exitEvent)].kind = Event::None;
    st.exitEvent = -1;
    return;
  }
  Event e;
  e.kind = trigger ? Event::TriggerEnter : Event::CollisionEnter;
  e.a = a;
  e.b = b;
  b2Body* ba = fa->GetBody();
  b2Body* bb = fb->GetBody();
  glm::vec2 at = ToGlm(bb->GetWorldCenter());
  if (!trigger) {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    e.pointCount = std::min(contact->GetManifold()->pointCount, 2);
    for (int i = 0; i < e.pointCount; ++i) {
      e.points[i] = ToGlm(wm.points[i]);
      e.separations[i] = wm.separations[i];
    }
    e.normal = ToGlm(wm.normal);
    if (e.pointCount > 0) at = e.points[0];
  }
  e.relativeVelocity = ToGlm(bb->GetLinearVelocityFromWorldPoint(ToB2(at)) -
                             ba->GetLinearVelocityFromWorldPoint(ToB2(at)));
  events_.push_back(e);
}

void PhysicsSystem::OnEndContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* a = ColliderOf(fa);
  Collider2D* b = ColliderOf(fb);
  if (!a || !b) return;
  bool trigger = fa->IsSensor() || fb->IsSensor();
  uint64_t ka = KeyOf(a), kb = KeyOf(b);
  auto it = pairs_.find(PairKey{std::min(ka, kb), std::max(ka, kb), trigger});
  if (it == pairs_.end() || --it->second.touching > 0) return;
  Event e;
  e.kind = trigger ? Event::TriggerExit : Event::CollisionExit;
  e.a = a;
  e.b = b;
  b2Body* ba = fa->GetBody();
  b2Body* bb = fb->GetBody();
  e.relativeVelocity = ToGlm(bb->GetLinearVelocity() - ba->GetLinearVelocity());
  it->second.exitEvent = int(events_.size());
  events_.push_back(e);
  pairsHaveExits_ = true;
}

void PhysicsSystem::DeliverEvents() {
  if (events_.empty()) return;
  delivering_.swap(events_);
  // Pairs that ended are forgotten now that their exits are on their way.
  if (pairsHaveExits_) {
    std::erase_if(pairs_, [](const auto& kv) { return kv.second.touching <= 0; });
    pairsHaveExits_ = false;
  }
  for (const Event& e : delivering_) {
    if (e.kind == Event::None) continue;
    DeliverSide(e, true);
    DeliverSide(e, false);
  }
  delivering_.clear();
}

void PhysicsSystem::DeliverSide(const Event& e, bool sideA) {
  const Handle<Collider2D>& selfH = sideA ? e.a : e.b;
  const Handle<Collider2D>& otherH = sideA ? e.b : e.a;
  Collider2D* self = selfH.Get();
  if (!self || !otherH) return;
  // Unity's rule: the collider's object, and its attached body's object when that differs.
  Handle<GameObject> targets[2] = {self->gameObject(), nullptr};
  if (Rigidbody2D* rb = self->attachedRigidbody(); rb && rb->gameObject() != self->gameObject())
    targets[1] = rb->gameObject();
  for (const Handle<GameObject>& target : targets) {
    for (size_t i = 0;; ++i) {
      // Callbacks may destroy anything: look everything up again before each call.
      GameObject* go = target.Get();
      self = selfH.Get();
      Collider2D* other = otherH.Get();
      if (!self || !other) return;
      if (!go || i >= go->components().size()) break;
      Component* comp = go->components()[i].get();
      if (comp == go->transform() || !comp->isActiveAndEnabled()) continue;
      switch (e.kind) {
        case Event::TriggerEnter: comp->OnTriggerEnter2D(*other); break;
        case Event::TriggerExit: comp->OnTriggerExit2D(*other); break;
        case Event::CollisionEnter:
        case Event::CollisionExit: {
          Collision2D col;
          col.collider = other;
          col.otherCollider = self;
          col.rigidbody = other->attachedRigidbody();
          col.otherRigidbody = self->attachedRigidbody();
          col.gameObject = other->gameObject();
          col.transform = other->transform();
          // Stored from a into b; the receiver sees the incoming side.
          float s = sideA ? 1.0f : -1.0f;
          col.relativeVelocity = s * e.relativeVelocity;
          col.contactCount = e.kind == Event::CollisionEnter ? e.pointCount : 0;
          for (int k = 0; k < col.contactCount; ++k)
            col.contacts[size_t(k)] = {e.points[k], -s * e.normal, e.separations[k]};
          if (e.kind == Event::CollisionEnter)
            comp->OnCollisionEnter2D(col);
          else
            comp->OnCollisionExit2D(col);
          break;
        }
        case Event::None: break;
      }
    }
  }
}

// ---- queries ---------------------------------------------------------------

namespace {

bool Passes(const b2Fixture* f, uint32_t mask, bool triggers) {
  if (f->IsSensor() && !triggers) return false;
  const Collider2D* c = ColliderOf(f);
  return c && ((mask >> c->gameObject()->layer()) & 1u);
}

class RayCallback final : public b2RayCastCallback {
 public:
  RayCallback(uint32_t mask, bool triggers, float length, std::vector<RaycastHit2D>* all)
      : mask_(mask), triggers_(triggers), length_(length), all_(all) {}
  float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal,
                      float fraction) override {
    if (!Passes(f, mask_, triggers_)) return -1.0f;
    Collider2D* c = ColliderOf(f);
    RaycastHit2D hit;
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    hit.transform = c->transform();
    hit.point = ToGlm(point);
    hit.normal = ToGlm(normal);
    hit.fraction = fraction;
    hit.distance = fraction * length_;
    if (all_) {
      all_->push_back(hit);
      return 1.0f;
    }
    best = hit;
    return fraction;
  }
  RaycastHit2D best;

 private:
  uint32_t mask_;
  bool triggers_;
  float length_;
  std::vector<RaycastHit2D>* all_;
};

class PointCallback final : public b2QueryCallback {
 public:
  PointCallback(b2Vec2 p, uint32_t mask, bool triggers, std::vector<Collider2D*>& out, bool first)
      : p_(p), mask_(mask), triggers_(triggers), out_(out), first_(first) {}
  bool ReportFixture(b2Fixture* f) override {
    if (!Passes(f, mask_, triggers_) || !f->TestPoint(p_)) return true;
    Collider2D* c = ColliderOf(f);
    if (std::find(out_.begin(), out_.end(), c) == out_.end()) out_.push_back(c);
    return !first_;
  }

 private:
  b2Vec2 p_;
  uint32_t mask_;
  bool triggers_;
  std::vector<Collider2D*>& out_;
  bool first_;
};

bool FiniteSegment(glm::vec2 a, glm::vec2 b) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
}

}  // namespace

RaycastHit2D PhysicsSystem::Raycast(glm::vec2 origin, glm::vec2 end, uint32_t mask, bool triggers) {
  float length = glm::distance(origin, end);
  // Box2D asserts a segment of some length.
  if (!FiniteSegment(origin, end) || !(length > 1e-6f) || world_->IsLocked()) return {};
  RayCallback cb(mask, triggers, length, nullptr);
  world_->RayCast(&cb, ToB2(origin), ToB2(end));
  return cb.best;
}

std::vector<RaycastHit2D> PhysicsSystem::RaycastAll(glm::vec2 origin, glm::vec2 end, uint32_t mask,
                                                    bool triggers) {
  std::vector<RaycastHit2D> hits;
  float length = glm::distance(origin, end);
  if (!FiniteSegment(origin, end) || !(length > 1e-6f) || world_->IsLocked()) return hits;
  RayCallback cb(mask, triggers, length, &hits);
  world_->RayCast(&cb, ToB2(origin), ToB2(end));
  std::sort(hits.begin(), hits.end(),
            [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
  // A collider of several shapes is reported once, at its nearest hit.
  std::vector<RaycastHit2D> unique;
  unique.reserve(hits.size());
  for (const RaycastHit2D& h : hits)
    if (std::none_of(unique.begin(), unique.end(),
                     [&](const RaycastHit2D& u) { return u.collider == h.collider; }))
      unique.push_back(h);
  return unique;
}

void PhysicsSystem::OverlapPoint(glm::vec2 point, uint32_t mask, bool triggers,
                                 std::vector<Collider2D*>& out, bool firstOnly) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || world_->IsLocked()) return;
  PointCallback cb(ToB2(point), mask, triggers, out, firstOnly);
  b2AABB box;
  box.lowerBound = ToB2(point - glm::vec2(1e-4f));
  box.upperBound = ToB2(point + glm::vec2(1e-4f));
  world_->QueryAABB(&cb, box);
}

}  // namespace qv
