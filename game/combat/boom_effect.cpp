/*
 * Turns inactive child bodies into free-flying debris. Play and a touch of the ground both end in
 * Burst, which differs only in the force it draws. Burst detaches what it throws, so a second call
 * finds no fragments left and a repeated ground contact adds nothing.
 */
#include "game/combat/boom_effect.h"

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/collision2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/sprite_renderer.h"

namespace qv::game {

QV_REGISTER_COMPONENT(BoomEffect)

namespace {
glm::vec2 Direction(float x, float y) {
  glm::vec2 d{x, y};
  float n = glm::length(d);
  // A zero vector has no direction and would divide by zero; it becomes straight up.
  return n > 0 ? d / n : glm::vec2(0, 1);
}
}  // namespace

void BoomEffect::Reflect(Reflector& r) { r.Field("playOnStart", playOnStart); }

void BoomEffect::Start() {
  if (playOnStart) Play();
}

void BoomEffect::Play() { Burst(false); }

void BoomEffect::Burst(bool splat) {
  std::vector<Handle<Rigidbody2D>> fragments;
  // The list is complete before the loop below reparents anything, so the hierarchy is not changed
  // while it is being searched.
  for (Rigidbody2D* body : gameObject()->GetComponentsInChildren<Rigidbody2D>(true))
    if (body->gameObject() != gameObject()) fragments.push_back(body);
  for (const Handle<Rigidbody2D>& h : fragments) {
    Rigidbody2D* body = h.Get();
    if (!body) continue;
    GameObject* go = body->gameObject();
    // Detached first: a fragment under an inactive parent would stay asleep.
    go->transform()->SetParent(nullptr, true);
    go->SetActive(true);
    body->SetBodyType(RigidbodyType2D::Dynamic);
    body->AddForce(splat ? RandomForce2() : RandomForce());
    Destroy(go, 2.0f);
  }
}

glm::vec2 BoomEffect::RandomForce() {
  float r1 = Random::Value();
  float r2 = Random::Value();
  return Direction(r1, r2) * Random::Range(200.0f, 400.0f);
}

glm::vec2 BoomEffect::RandomForce2() {
  float r1 = Random::Value();
  float r2 = Random::Value();
  // Maps 0..1 to -1..1 sideways: r1 = 0.25 gives -0.5, so fragments fly to both sides but not
  // downward.
  return Direction((r1 - 0.5f) * 2.0f, r2) * Random::Range(100.0f, 200.0f);
}

void BoomEffect::Splat(GameObject* other) {
  if (!other || other->layer() != Layers::NameToLayer("Ground")) return;
  if (auto* sprite = GetComponent<SpriteRenderer>()) sprite->SetEnabled(false);
  Burst(true);
}

void BoomEffect::OnCollisionEnter2D(Collision2D& collision) { Splat(collision.gameObject); }

void BoomEffect::OnTriggerEnter2D(Collider2D& other) { Splat(other.gameObject()); }

}  // namespace qv::game
