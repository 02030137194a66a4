/*
 * Gives each registered collider its Box2D fixtures and keeps them in line with the object's
 * place, parents and layer. Attach finds the nearest live body up the hierarchy, or creates a
 * static one the collider owns, then maps the collider's shapes into that body's frame and checks
 * each before Box2D sees it. Detach undoes this, and a rebuild is one after the other. Both refuse
 * while the world is stepping. SyncBeforeStep relies on the map, parent and layer stored here to
 * tell when to rebuild or refilter.
 */
#include "engine/physics/physics_system.h"

// PhysicsSystem: colliders — their shapes on the bodies, filters and rebuilds.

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

namespace {

// The library is built with its asserts on, so every shape is checked first:
// Box2D's own gift-wrapping hull, after welding points closer than a linear
// slop (twice Box2D's tolerance) and refusing slivers.
int ConvexHull(const glm::vec2* in, int count, b2Vec2* out) {
  // Returns the number of hull points written to `out`, or 0 when no usable polygon results;
  // callers must not pass a 0 on to b2PolygonShape::Set, which asserts at least three points.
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
  // The rightmost point, lowest on a tie, is certain to be a hull corner, so the wrap can start
  // there and end on returning to it.
  for (int i = 1; i < n; ++i)
    if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
  int hull[b2_maxPolygonVertices];
  int m = 0;
  int ih = i0;
  for (;;) {
    // A wrap that has not closed after n corners never will; stopping here also keeps `hull`
    // within its bounds.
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
      // A negative cross product means j lies to the right of the current edge, so the walk runs
      // counter-clockwise: for a unit square it goes from (1,0) to (1,1). On a straight line the
      // farther point wins, which drops points in the middle of an edge.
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
  // Three distinct points can still be nearly flat: (0,0), (0.01,0), (0.005,0.001) has an area of
  // 5e-6 and is refused.
  return 0.5f * std::abs(area) > 1e-5f ? m : 0;
}

}  // namespace

// ---- colliders -------------------------------------------------------------

Rigidbody2D* PhysicsSystem::FindBody(const Collider2D* c) const {
  // The search starts at the collider's own object. A Rigidbody2D without a live body in this
  // system is passed over, so the collider goes to the next one up.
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
  // Registration comes before Attach: if Attach refuses because the world is stepping, the
  // collider is still listed without a body and SyncBeforeStep attaches it later.
  c->index_ = int(colliders_.size());
  colliders_.push_back(c);
  c->layer_ = c->gameObject()->layer();
  Attach(c);
}

void PhysicsSystem::RemoveCollider(Collider2D* c) {
  if (c->index_ < 0) return;
  Detach(c);
  size_t i = size_t(c->index_);
  // The last entry fills the gap, so order is not kept. `index_` is cleared only afterwards,
  // because when c is itself the last entry the line below writes to c.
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
  // Shapes are built relative to the body's frame, so moving the body with its children needs no
  // rebuild, while scaling or shifting the collider on it does.
  c->map_ = MapInto(m, f);

  ShapeSink sink;
  c->BuildShapes(c->map_, sink);
  b2FixtureDef fd;
  // Negative and non-finite material values become 0; a density of -2 or NaN both end up as 0.
  fd.density = std::isfinite(c->density_) ? std::max(0.0f, c->density_) : 0.0f;
  fd.friction = std::isfinite(c->friction_) ? std::max(0.0f, c->friction_) : 0.0f;
  fd.restitution = std::isfinite(c->bounciness_) ? std::max(0.0f, c->bounciness_) : 0.0f;
  fd.isSensor = c->isTrigger_;
  fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
  int skipped = 0;
  for (const ShapeSink::Shape& s : sink.shapes) {
    if (s.circle) {
      // Written as a negated comparison so that a NaN radius fails too.
      if (!(s.radius >= b2_linearSlop) || !std::isfinite(s.radius) || !std::isfinite(s.center.x) ||
          !std::isfinite(s.center.y)) {
        ++skipped;
        continue;
      }
      b2CircleShape circle;
      circle.m_p = ToB2(s.center);
      circle.m_radius = s.radius;
      fd.shape = &circle;
      // Box2D clones the shape on creation, so the local one may go out of scope.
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
    // This happens even if every shape was skipped: the collider then counts as attached, without
    // fixtures, and is not tried again each step.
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
    // Destroying the body takes its fixtures along; on a shared body they must be removed one by
    // one, since the body and other colliders' fixtures stay.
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

// The ground already sits at the origin unrotated, so this call moves nothing and serves only to
// raise the flag.
void PhysicsSystem::FindNewContactsNextStep() {
  // Refilter and SetType only touch the broad-phase proxies, whose new pairs
  // Box2D finds at the end of the next step, so they would touch a step late.
  // Placing a body raises the world's flag to look for them at the start.
  if (!world_->IsLocked()) ground_->SetTransform(b2Vec2_zero, 0.0f);
}

}  // namespace qv
