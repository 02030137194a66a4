#include "game/combat/arrow.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "engine/anim/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/registry.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/fixed_joint2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigidbody2d.h"
#include "game/battle/battle_manager.h"
#include "game/combat/combat_links.h"
#include "game/combat/ragdoll.h"

namespace qv::game {

QV_REGISTER_COMPONENT(Arrow)

namespace {
// How far past the swept hit point the tip is left, so it reads as stuck in.
constexpr float kBite = 0.15f;
}  // namespace

void Arrow::Reflect(Reflector& r) {
  r.Field("trailObject", trailObject);
  r.Field("power", power);
  r.Field("soundConnect", soundConnect);
  r.Field("tip", tip);
}

void Arrow::Awake() {
  body2d = GetComponent<Rigidbody2D>();
  amtr = GetComponent<Animator>();
  thisTFM = transform();
}

void Arrow::Shoot(glm::vec2 force) {
  if (Animator* a = amtr.Get()) a->SetTrigger("fly");
  Rigidbody2D* body = body2d.Get();
  if (!body) {
    QV_LOG_ERROR(name() << ": an arrow needs a Rigidbody2D to fly");
    return;
  }
  body->SetIsKinematic(false);
  body->AddForce(force);
  flying_ = true;
  lastTip_ = TipWorld();
}

glm::vec2 Arrow::TipWorld() const {
  return glm::vec2(transform()->TransformPoint({tip.x, tip.y, 0.0f}));
}

void Arrow::FixedUpdate() {
  if (!flying_ || isHingeJoint) return;
  // The segment of the step just taken (the physics step follows this call).
  if (Sweep()) return;
  lastTip_ = TipWorld();
}

bool Arrow::Sweep() {
  glm::vec2 from = lastTip_;
  glm::vec2 to = TipWorld();
  glm::vec2 travel = to - from;
  float length = glm::length(travel);
  if (length < 1e-5f) return false;
  // The arrow's layer decides what it may strike, as for its contacts.
  uint32_t mask = Physics2D::GetLayerCollisionMask(gameObject()->layer());
  auto hits = Physics2D::LinecastAll(from, to, mask, QueryTriggers::Collide);
  for (const RaycastHit2D& hit : hits) {
    Collider2D* c = hit.collider;
    if (!c || (c->attachedRigidbody() && c->attachedRigidbody() == body2d.Get())) continue;
    if (c->gameObject()->CompareTag("bird")) {
      Strike(c);
      continue;
    }
    // Back to where the tip met it, a little into it.
    glm::vec2 back = hit.point + travel / length * kBite - to;
    transform()->SetPosition(transform()->position() + glm::vec3(back, 0.0f));
    Strike(c);
    if (isHingeJoint) return true;
  }
  return false;
}

void Arrow::OnTriggerEnter2D(Collider2D& other) {
  if (isHingeJoint) return;
  // Whatever the tip met first on its way here comes first.
  if (flying_ && Sweep()) return;
  Strike(&other);
}

void Arrow::Strike(Collider2D* other) {
  if (isHingeJoint || !other) return;
  GameObject* target = other->gameObject();
  BattleManager* manager = BattleManager::Instance();

  if (target->CompareTag("bird")) {
    Handle<GameObject> bird = target;
    if (std::find(birdsHit_.begin(), birdsHit_.end(), bird) != birdsHit_.end()) return;
    birdsHit_.push_back(bird);
    if (manager) manager->OnHitBird();
    glm::vec3 at = target->transform()->position();
    LoadAsset<Prefab>("Prefab/Feather", [bird, at](std::shared_ptr<Prefab> feather) {
      GameObject* b = bird.Get();
      GameObject* f =
          Instantiate(*feather, b ? b->transform()->position() : at, glm::quat(1, 0, 0, 0));
      if (f) Destroy(f, 5.0f);
      if (b) Destroy(b);
    });
    return;  // it flies on
  }

  isHingeJoint = true;
  if (GameObject* trail = trailObject.Get()) trail->SetActive(false);
  Rigidbody2D* body = body2d.Get();

  if (Ragdoll* fighter = target->GetComponentInParent<Ragdoll>()) {
    transform()->SetParent(other->transform(), true);
    fighter->HurtByArrow(this, other, power);
    if (target->name == "apple") {
      // The fighter has let it go: it flies on, touching nothing.
      gameObject()->SetLayer(std::string_view("IgnoreAllCollisions"));
      return;
    }
  } else {
    if (manager) manager->OnHitFloor();
    PlayClip(soundConnect, nullptr);
    Destroy(gameObject(), 5.0f);
  }

  if (Animator* a = amtr.Get()) a->SetTrigger("end");
  if (body) {
    // It sticks where it is; the joint holds it there from the next step.
    body->SetVelocity({0, 0});
    body->SetAngularVelocity(0);
  }
  auto* joint = gameObject()->AddComponent<FixedJoint2D>();
  joint->SetConnectedBody(other->attachedRigidbody());
  joint->SetAnchor(tip);
  joint->SetAutoConfigureConnectedAnchor(true);
  gameObject()->SetLayer(std::string_view("IgnoreAllCollisions"));
}

void Arrow::Update() {
  Transform* t = transform();
  if (t->position().y < kFloorY) {
    Destroy(gameObject());
    return;
  }
  if (isHingeJoint) {
    // Stuck in something that is gone (or had no body): it falls free.
    auto* joint = GetComponent<FixedJoint2D>();
    if (joint && joint->enabled() && !joint->connectedBody()) joint->SetEnabled(false);
    return;
  }
  Rigidbody2D* body = body2d.Get();
  if (!body) return;
  glm::vec2 v = body->velocity();
  if (v.x != 0 || v.y != 0) t->SetEulerAngles({0, 0, Ragdoll::ToAngle(std::atan2(v.y, v.x))});
}

}  // namespace qv::game
