/*
 * Turns Box2D's begin and end callbacks, which come per pair of fixtures, into enter and exit
 * events per pair of colliders. `pairs_` counts the touching fixture pairs, and only the first
 * touch and the last parting queue an event in `events_`. Step calls DeliverEvents once the world
 * has finished stepping, so game callbacks run when bodies and colliders may be changed again.
 * Events hold handles, not pointers, because such a callback may destroy a collider that a later
 * event names.
 */
#include "engine/physics/physics_system.h"

// PhysicsSystem: contacts — recorded during the step, delivered after it.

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

// ---- contacts --------------------------------------------------------------

void PhysicsSystem::OnBeginContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* a = ColliderOf(fa);
  Collider2D* b = ColliderOf(fb);
  if (!a || !b) return;
  bool trigger = fa->IsSensor() || fb->IsSensor();
  uint64_t ka = KeyOf(a), kb = KeyOf(b);
  // Ordering the keys gives one entry whichever way round Box2D reports the fixtures. Trigger and
  // solid contacts are counted apart. If three shapes of one collider touch the other, the count
  // goes 1, 2, 3 and only the first gets past the next line.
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
  // Triggers have no contact points, so their velocity is measured at b's centre of mass; solid
  // contacts use their first point if there is one.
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
  // Velocity of b as seen from a, with spin included. DeliverSide turns the sign for side b.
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
  // With two fixture pairs touching, the first end leaves 1 and returns; the second reaches 0 and
  // queues the exit.
  if (it == pairs_.end() || --it->second.touching > 0) return;
  Event e;
  e.kind = trigger ? Event::TriggerExit : Event::CollisionExit;
  e.a = a;
  e.b = b;
  b2Body* ba = fa->GetBody();
  b2Body* bb = fb->GetBody();
  e.relativeVelocity = ToGlm(bb->GetLinearVelocity() - ba->GetLinearVelocity());
  // The index of the event about to be pushed. The pair stays in the map until delivery so that
  // OnBeginContact can cancel this exit if the two touch again first.
  it->second.exitEvent = int(events_.size());
  events_.push_back(e);
  pairsHaveExits_ = true;
}

void PhysicsSystem::DeliverEvents() {
  if (events_.empty()) return;
  // Callbacks may destroy colliders and so cause new end events. After the swap these land in
  // `events_` for the next delivery and leave the list being walked alone.
  delivering_.swap(events_);
  // Pairs that ended are forgotten now that their exits are on their way.
  if (pairsHaveExits_) {
    // Must come before the callbacks: the stored exit indices refer to the list just swapped out
    // and would point at the wrong event in the new one.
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
    // Walks by index and rereads the size each time, as a callback may add or remove components. A
    // lost collider ends the whole delivery, a lost target object only its own loop.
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
          // If b falls at (0,-3) onto a resting a, components on a's side get (0,-3) and those on
          // b's side (0,3). The normal, stored from a to b as (0,1), reaches a as (0,-1) and b as
          // (0,1).
          col.relativeVelocity = s * e.relativeVelocity;
          // Exits carry no contact points, only the velocity.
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

}  // namespace qv
