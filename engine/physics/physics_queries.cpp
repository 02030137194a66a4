/*
 * Answers ray casts and point overlaps by handing Box2D a callback that filters each fixture and
 * steers the search through its return value. Raycast lets the ray shrink to the nearest hit,
 * while RaycastAll gathers every hit, then sorts and reduces them to one per collider. All queries
 * come back empty for non-finite input or while the world is stepping.
 */
#include "engine/physics/physics_system.h"

// PhysicsSystem: queries — ray casts and point overlaps.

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

// ---- queries ---------------------------------------------------------------

namespace {

// Bit n of the mask admits layer n, read from the object as it is now. With DefaultRaycastLayers,
// whose bit 2 is clear, layer 2 fails and layer 3 passes.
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
    // -1 tells Box2D to act as if this fixture were not there, so the ray goes on at its current
    // length.
    if (!Passes(f, mask_, triggers_)) return -1.0f;
    Collider2D* c = ColliderOf(f);
    RaycastHit2D hit;
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    hit.transform = c->transform();
    hit.point = ToGlm(point);
    hit.normal = ToGlm(normal);
    hit.fraction = fraction;
    // A fraction of 0.25 on a segment of length 8 gives a distance of 2.
    hit.distance = fraction * length_;
    if (all_) {
      all_->push_back(hit);
      // 1 keeps the ray at full length, so farther fixtures are reported too, in no particular
      // order.
      return 1.0f;
    }
    // No comparison is needed: returning the fraction clips the ray there, so whatever is reported
    // later is nearer. After a hit at 0.7, one at 0.3 replaces it, and one at 0.5 would then no
    // longer be reported.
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
    // The box query finds fixtures whose bounds are near the point; TestPoint decides whether the
    // shape contains it. Returning true continues the search.
    if (!Passes(f, mask_, triggers_) || !f->TestPoint(p_)) return true;
    Collider2D* c = ColliderOf(f);
    // Several shapes of one collider may contain the point, but it is listed once.
    if (std::find(out_.begin(), out_.end(), c) == out_.end()) out_.push_back(c);
    // Stops at the first match, which is whichever the tree yields first and has no order of depth
    // or distance.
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

// A miss and a refused segment both return the default hit, which tests false.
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
  // Relies on the sort above: hits A 0.2, B 0.4, A 0.6 become A 0.2, B 0.4, still nearest first.
  unique.reserve(hits.size());
  for (const RaycastHit2D& h : hits)
    if (std::none_of(unique.begin(), unique.end(),
                     [&](const RaycastHit2D& u) { return u.collider == h.collider; }))
      unique.push_back(h);
  return unique;
}

void PhysicsSystem::OverlapPoint(glm::vec2 point, uint32_t mask, bool triggers,
                                 std::vector<Collider2D*>& out, bool firstOnly) {
  // `out` is left as it was on bad input, and matches are otherwise appended without clearing it.
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || world_->IsLocked()) return;
  PointCallback cb(ToB2(point), mask, triggers, out, firstOnly);
  // A tiny box around the point, since Box2D's tree is searched by area; the exact test uses the
  // point itself.
  b2AABB box;
  box.lowerBound = ToB2(point - glm::vec2(1e-4f));
  box.upperBound = ToB2(point + glm::vec2(1e-4f));
  world_->QueryAABB(&cb, box);
}
}  // namespace qv
