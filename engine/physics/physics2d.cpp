/*
 * Offers physics queries and settings as static calls that go to the current World's
 * PhysicsSystem. The layer matrix and the trigger default live here instead, shared by the whole
 * process, so they outlast a change of world. Queries resolve the trigger option first and return
 * an empty result when there is no world. A change to the matrix is followed by RefilterCurrent(),
 * because existing fixtures were filtered with the old one.
 */
#include "engine/physics/physics2d.h"

#include <array>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics_system.h"

namespace qv {
namespace {

// Project-wide, like the layer names: bit j of row i set means layers i and j collide.
std::array<uint32_t, Layers::kCount>& Matrix() {
  // Filled on first use with all bits set, so layers collide until a rule says otherwise. A row
  // has 32 bits, so Layers::kCount must not exceed 32.
  static std::array<uint32_t, Layers::kCount> m = [] {
    std::array<uint32_t, Layers::kCount> all;
    all.fill(~0u);
    return all;
  }();
  return m;
}

bool gQueriesHitTriggers = true;

PhysicsSystem* Current() {
  World* w = World::Current();
  return w ? &w->GetSystem<PhysicsSystem>() : nullptr;
}

void RefilterCurrent() {
  // With no world or no physics system there is nothing to refilter, and the new matrix simply
  // stays in place.
  if (World* w = World::Current())
    if (auto* s = w->FindSystem<PhysicsSystem>()) s->RefilterAll();
}

bool Triggers(QueryTriggers t) {
  // The global default applies only to UseGlobal; an explicit choice in the call overrides it.
  return t == QueryTriggers::UseGlobal ? gQueriesHitTriggers : t == QueryTriggers::Collide;
}

bool InRange(int layer) { return layer >= 0 && layer < Layers::kCount; }

// Writes both halves so the matrix stays symmetric: clearing the pair 3 and 5 clears bit 5 of row
// 3 and bit 3 of row 5. Neither the index nor the shift is checked, so both layers must be in
// range.
void SetPair(std::array<uint32_t, Layers::kCount>& m, int a, int b, bool collide) {
  if (collide) {
    m[size_t(a)] |= 1u << b;
    m[size_t(b)] |= 1u << a;
  } else {
    m[size_t(a)] &= ~(1u << b);
    m[size_t(b)] &= ~(1u << a);
  }
}

}  // namespace

glm::vec2 Physics2D::gravity() {
  PhysicsSystem* s = Current();
  // Without a world this reports ordinary earth gravity, downwards along y.
  return s ? s->gravity() : glm::vec2(0.0f, -9.81f);
}

void Physics2D::SetGravity(glm::vec2 g) {
  // Without a current world the value is dropped, not kept for the next one.
  if (PhysicsSystem* s = Current()) s->SetGravity(g);
}

bool Physics2D::queriesHitTriggers() { return gQueriesHitTriggers; }
void Physics2D::SetQueriesHitTriggers(bool value) { gQueriesHitTriggers = value; }

RaycastHit2D Physics2D::Raycast(glm::vec2 origin, glm::vec2 direction, float distance,
                                uint32_t layerMask, QueryTriggers triggers) {
  PhysicsSystem* s = Current();
  float len = glm::length(direction);
  // The negated comparisons also refuse NaN, which a test such as len <= 0 would let through. A
  // zero direction has to stop here because it is divided by its length below.
  if (!s || !(len > 0) || !(distance > 0)) return {};
  // An unbounded ray still needs an end for Box2D; far past any battle field.
  distance = std::min(distance, 1e5f);
  // Dividing by len makes distance a world length however long direction is: from (0, 0) along (3,
  // 4) with distance 10 the ray ends at (6, 8).
  return s->Raycast(origin, origin + direction / len * distance, layerMask, Triggers(triggers));
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(glm::vec2 origin, glm::vec2 direction,
                                                float distance, uint32_t layerMask,
                                                QueryTriggers triggers) {
  PhysicsSystem* s = Current();
  float len = glm::length(direction);
  if (!s || !(len > 0) || !(distance > 0)) return {};
  // The same cap as in Raycast(), so both search the same stretch for the same arguments.
  distance = std::min(distance, 1e5f);
  return s->RaycastAll(origin, origin + direction / len * distance, layerMask, Triggers(triggers));
}

RaycastHit2D Physics2D::Linecast(glm::vec2 start, glm::vec2 end, uint32_t layerMask,
                                 QueryTriggers triggers) {
  PhysicsSystem* s = Current();
  // The end point is passed on as given, so unlike Raycast() no distance cap applies.
  return s ? s->Raycast(start, end, layerMask, Triggers(triggers)) : RaycastHit2D{};
}

std::vector<RaycastHit2D> Physics2D::LinecastAll(glm::vec2 start, glm::vec2 end, uint32_t layerMask,
                                                 QueryTriggers triggers) {
  PhysicsSystem* s = Current();
  return s ? s->RaycastAll(start, end, layerMask, Triggers(triggers)) : std::vector<RaycastHit2D>{};
}

Collider2D* Physics2D::OverlapPoint(glm::vec2 point, uint32_t layerMask, QueryTriggers triggers) {
  std::vector<Collider2D*> out;
  if (PhysicsSystem* s = Current())
    s->OverlapPoint(point, layerMask, Triggers(triggers), out, true);
  // One collider comes back even where several overlap the point, and null where none does.
  return out.empty() ? nullptr : out.front();
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(glm::vec2 point, uint32_t layerMask,
                                                    QueryTriggers triggers) {
  std::vector<Collider2D*> out;
  if (PhysicsSystem* s = Current())
    s->OverlapPoint(point, layerMask, Triggers(triggers), out, false);
  return out;
}

void Physics2D::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  // An index outside the matrix would write past the array or shift too far, so the call warns and
  // changes nothing.
  if (!InRange(layer1) || !InRange(layer2)) {
    QV_LOG_WARN("IgnoreLayerCollision: layer out of range (" << layer1 << ", " << layer2 << ")");
    return;
  }
  SetPair(Matrix(), layer1, layer2, !ignore);
  RefilterCurrent();
}

bool Physics2D::GetIgnoreLayerCollision(int layer1, int layer2) {
  if (!InRange(layer1) || !InRange(layer2)) return false;
  // A clear bit means the pair is ignored, hence the comparison with 0. One row is enough because
  // SetPair() keeps both halves equal.
  return ((Matrix()[size_t(layer1)] >> layer2) & 1u) == 0;
}

uint32_t Physics2D::GetLayerCollisionMask(int layer) {
  // A layer out of range gets an empty mask, which names no layer to collide with.
  return InRange(layer) ? Matrix()[size_t(layer)] : 0u;
}

void Physics2D::ResetLayerMatrix() {
  Matrix().fill(~0u);
  RefilterCurrent();
}

bool Physics2D::LoadLayerMatrix(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    QV_LOG_ERROR("cannot open layer collision matrix " << file.string());
    return false;
  }
  // Rules are applied to a local matrix that starts with everything colliding. A file that fails
  // halfway leaves the live matrix alone, and a good one replaces earlier settings instead of
  // adding to them.
  std::array<uint32_t, Layers::kCount> m;
  m.fill(~0u);
  try {
    auto j = nlohmann::json::parse(in);
    if (!j.is_object()) throw std::runtime_error("expected an object");
    // Every rule only takes collisions away, so their order does not matter.
    auto layerOf = [&](const nlohmann::json& name, const char* rule) {
      // An entry that is not a string fails the whole file, while an unknown layer name is only
      // warned about and comes back negative for the caller to skip.
      if (!name.is_string()) throw std::runtime_error(std::string(rule) + ": expected layer names");
      int l = Layers::NameToLayer(name.get<std::string>());
      if (l < 0)
        QV_LOG_WARN(file.string() << ": " << rule << ": unknown layer '" << name.get<std::string>()
                                  << "', skipped");
      return l;
    };
    for (auto& [key, value] : j.items()) {
      if (key == "ignoreAll") {
        if (!value.is_array()) throw std::runtime_error("ignoreAll: expected an array");
        // The inner loop includes k == l, so a listed layer stops colliding with itself too.
        for (const auto& name : value)
          if (int l = layerOf(name, "ignoreAll"); l >= 0)
            for (int k = 0; k < Layers::kCount; ++k) SetPair(m, l, k, false);
      } else if (key == "onlyWith") {
        if (!value.is_object()) throw std::runtime_error("onlyWith: expected an object");
        for (auto& [name, list] : value.items()) {
          int l = layerOf(name, "onlyWith");
          if (!list.is_array())
            throw std::runtime_error("onlyWith." + name + ": expected an array");
          // Collects the layers to keep as bits. If layer 3 lists only layer 5, keep is 32 and
          // layer 3 loses its pairs with all the others, itself included. An empty list therefore
          // isolates the layer.
          uint32_t keep = 0;
          for (const auto& other : list)
            if (int k = layerOf(other, "onlyWith"); k >= 0) keep |= 1u << k;
          // Skipped only after the list has been read, so mistakes in the list are still reported
          // under an unknown layer name.
          if (l < 0) continue;
          for (int k = 0; k < Layers::kCount; ++k)
            if (!((keep >> k) & 1u)) SetPair(m, l, k, false);
        }
      } else if (key == "ignore") {
        if (!value.is_array()) throw std::runtime_error("ignore: expected an array of pairs");
        for (const auto& pair : value) {
          if (!pair.is_array() || pair.size() != 2)
            throw std::runtime_error("ignore: expected pairs [layerA, layerB]");
          int a = layerOf(pair[0], "ignore"), b = layerOf(pair[1], "ignore");
          // Both names must be known; a pair with one unknown layer has no effect beyond the
          // warning.
          if (a >= 0 && b >= 0) SetPair(m, a, b, false);
        }
      } else if (key != "_comment") {
        QV_LOG_WARN(file.string() << ": unknown key '" << key << "' ignored");
      }
    }
  } catch (const std::exception& e) {
    QV_LOG_ERROR("bad layer collision matrix " << file.string() << ": " << e.what());
    return false;
  }
  // Reached only when the whole file was accepted, so the live matrix never holds part of a file's
  // rules.
  Matrix() = m;
  RefilterCurrent();
  return true;
}

}  // namespace qv
