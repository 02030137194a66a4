/*
 * Ties a collider's stored fields to the fixtures the physics system keeps for it. Enabling
 * registers it with the world's PhysicsSystem, and disabling or destroying it takes it out again.
 * A setter stores its value and then asks the system for a rebuild, which does nothing while
 * system_ is null. Point and bounds queries read the live fixtures, so they find nothing on a
 * collider that has none.
 */
#include "engine/physics/collider2d.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/physics/frame2d.h"
#include "engine/physics/physics_system.h"

namespace qv {

void ShapeSink::Circle(glm::vec2 center, float radius) {
  Shape s;
  s.circle = true;
  s.center = center;
  s.radius = radius;
  shapes.push_back(s);
}

void ShapeSink::Polygon(const glm::vec2* points, int count) {
  // Fewer than three points enclose no area, so they add no shape.
  if (count < 3) return;
  constexpr int kMax = b2_maxPolygonVertices;
  auto add = [&](std::initializer_list<std::pair<const glm::vec2*, int>> runs) {
    Shape s;
    for (auto [p, n] : runs)
      for (int i = 0; i < n && s.count < kMax; ++i) s.points[size_t(s.count++)] = p[i];
    shapes.push_back(s);
  };
  if (count <= kMax) {
    add({{points, count}});
    return;
  }
  // A fan from the first point: each piece is the first point and up to seven
  // consecutive ones, sharing its last edge with the next piece.
  for (int i = 1; i < count - 1;) {
    // With kMax 8 and 12 points, i = 1 gives j = 7, so the piece is point 0 with 1 to 7. Then i =
    // 7 gives j = 11, point 0 with 7 to 11, and the loop ends.
    int j = std::min(i + kMax - 2, count - 1);
    add({{points, 1}, {points + i, j - i + 1}});
    i = j;
  }
}

Collider2D::~Collider2D() {
  // The system's list points at this object, so a collider that is still registered has to leave
  // it before its memory goes.
  if (system_) system_->RemoveCollider(this);
}

void Collider2D::Reflect(Reflector& r) {
  r.Field("isTrigger", isTrigger_);
  r.Field("offset", offset_);
  r.Field("density", density_);
  r.Field("friction", friction_);
  r.Field("bounciness", bounciness_);
  // Loading writes the fields without their setters, so one rebuild is requested here for all of
  // them.
  if (r.IsLoading()) Rebuild();
}

void Collider2D::OnEnable() {
  if (World* w = world()) w->GetSystem<PhysicsSystem>().AddCollider(this);
}

void Collider2D::OnDisable() {
  if (system_) system_->RemoveCollider(this);
}

void Collider2D::Rebuild() {
  if (system_) system_->RebuildCollider(this);
}

void Collider2D::SetIsTrigger(bool value) {
  if (value == isTrigger_) return;
  isTrigger_ = value;
  Rebuild();
}

void Collider2D::SetOffset(glm::vec2 value) {
  offset_ = value;
  Rebuild();
}

void Collider2D::SetDensity(float value) {
  density_ = value;
  Rebuild();
}

void Collider2D::SetFriction(float value) {
  friction_ = value;
  Rebuild();
}

void Collider2D::SetBounciness(float value) {
  bounciness_ = value;
  Rebuild();
}

bool Collider2D::OverlapPoint(glm::vec2 point) const {
  b2Vec2 p = ToB2(point);
  return std::any_of(fixtures_.begin(), fixtures_.end(),
                     [&](const b2Fixture* f) { return f->TestPoint(p); });
}

std::pair<glm::vec2, glm::vec2> Collider2D::bounds() const {
  if (fixtures_.empty() || !body_) return {glm::vec2(0.0f), glm::vec2(0.0f)};
  b2AABB box;
  // The first fixture seeds the box because a default b2AABB has uninitialised corners, and
  // combining with it would give garbage. Circles and polygons have a single child, index 0.
  fixtures_.front()->GetShape()->ComputeAABB(&box, body_->GetTransform(), 0);
  for (size_t i = 1; i < fixtures_.size(); ++i) {
    b2AABB other;
    fixtures_[i]->GetShape()->ComputeAABB(&other, body_->GetTransform(), 0);
    box.Combine(other);
  }
  return {ToGlm(box.lowerBound), ToGlm(box.upperBound)};
}

}  // namespace qv
