/*
 * Runs one fighter from setup to collapse. Appear caches handles to the parts and starts the asset
 * loads; after that, the touch methods feed points into a draw whose strength is held in
 * aimingRate, and Shoot turns that into a release through the virtual AddPhysArrow. Arrow hits and
 * delayed damage both lower currentHealth, then go through Die, ResetBowString and EnablePhysics,
 * in that order, when it runs out. Slowing and freezing share the single timer effectTime, which
 * CountDownEffect runs down. Parts and assets may be absent at any moment, so nearly every step
 * tests its handle first.
 */
#include "game/combat/ragdoll.h"

#include "game/data/comfort.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/instantiate.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/battle_manager.h"
#include "game/combat/arrow.h"
#include "game/combat/boom_effect.h"
#include "game/combat/combat_links.h"
#include "game/combat/hero_ragdoll.h"
#include "game/combat/hit_feedback.h"
#include "game/combat/physics_controller.h"
#include "game/data/table_manager.h"

namespace qv::game {

QV_REGISTER_COMPONENT(Ragdoll)

namespace {
// The index is the rank AddBloodEffect picks by: 0 for a body hit survived, 1 for a killing body
// hit, 2 for a head hit. Both lists must keep that order.
const char* const kEnemyBlood[3] = {"Prefab/Blood01", "Prefab/Blood02", "Prefab/Blood03"};
const char* const kHeroBlood[3] = {"Prefab/Blood01Player", "Prefab/Blood02Player",
                                   "Prefab/Blood03Player"};
}  // namespace

// Only the tunable values are listed. Running state such as isFrozen, effectTime and aimingRate is
// left out and starts from the defaults in the class.
void Ragdoll::Reflect(Reflector& r) {
  r.Field("aimingClip", aimingClip);
  r.Field("maxHealth", maxHealth);
  r.Field("currentHealth", currentHealth);
  r.Field("speedAiming", speedAiming);
  r.Field("sleepingTime", sleepingTime);
  r.Field("headCrit", headCrit);
  r.Field("arrowId", arrowId);
  r.Field("maxPower", maxPower);
  r.Field("headColor", headColor);
  r.Field("slowingColor", slowingColor);
  r.Field("frozenColor", frozenColor);
  r.Field("side", side);
}

// ---- appearing ---------------------------------------------------------------

void Ragdoll::Appear() {
  Transform* self = transform();
  RagdollTFM = self;
  armTFM = self->Find("body/arms");
  bowTFM = self->Find("body/arms/armLT/armLB/bow");
  if (Transform* bow = bowTFM.Get()) {
    arrowTFM = bow->Find("arrow");
    bowString1 = bow->Find("bowString1");
    bowString2 = bow->Find("bowString2");
  }
  if (Transform* a = arrowTFM.Get()) arrowImg = a->GetComponent<SpriteRenderer>();
  // The strings' resting pose is recorded here, before a draw bends them, because ResetBowString
  // puts back exactly these values at death.
  if (Transform* s = bowString1.Get()) {
    bowString1Position = s->localPosition();
    nowString1Rotation = s->localEulerAngles();
    bowString1Scale = s->localScale();
  }
  if (Transform* s = bowString2.Get()) {
    bowString2Position = s->localPosition();
    bowString2Rotation = s->localEulerAngles();
    bowString2Scale = s->localScale();
  }

  amtr = GetComponent<Animator>();
  if (Transform* head = self->Find("body/head")) headRender = head->GetComponent<SpriteRenderer>();
  TintHead(headColor);

  // Everything below arrives on later frames; the fighter works without it until then.
  Handle<Ragdoll> me = this;
  // The callbacks hold a handle instead of `this`, since a load can finish after the fighter is
  // destroyed; the test of `me` then drops the asset.
  for (int i = 0; i < 3; ++i) {
    LoadAsset<Prefab>(kEnemyBlood[i], [me, i](std::shared_ptr<Prefab> p) {
      if (me) me->enemyBlood_[i] = std::move(p);
    });
    LoadAsset<Prefab>(kHeroBlood[i], [me, i](std::shared_ptr<Prefab> p) {
      if (me) me->heroBlood_[i] = std::move(p);
    });
  }
  LoadAsset<AudioClip>("AudioClip/shoot", [me](std::shared_ptr<AudioClip> c) {
    if (me) me->soundShoot = std::move(c);
  });
  LoadAsset<AudioClip>("AudioClip/damage1", [me](std::shared_ptr<AudioClip> c) {
    if (me) me->soundDamage1 = std::move(c);
  });
  LoadAsset<AudioClip>("AudioClip/damage2", [me](std::shared_ptr<AudioClip> c) {
    if (me) me->soundDamage2 = std::move(c);
  });

  // The row is looked up once, so arrowId must be set before Appear; a later change to it alters
  // neither arrowRow_ nor the template.
  if (auto* table = TableManager::Instance().ArrowTable())
    arrowRow_ = table->GetRow(arrowId);
  else
    QV_LOG_ERROR(name() << ": the arrow table is not loaded; no arrow " << arrowId);
  // With no row, or a row that names no prefab, arrowTemplate_ stays null and MakeArrow returns
  // null, so the fighter can draw but has no arrow to launch.
  if (arrowRow_ && !arrowRow_->Prefab.empty())
    LoadAsset<Prefab>(arrowRow_->Prefab, [me](std::shared_ptr<Prefab> p) {
      if (me) me->arrowTemplate_ = std::move(p);
    });

  // The health bar hangs beside the fighter, not below it, so the search starts from the parent.
  // Without a parent both handles stay empty and RefreshHealth does nothing.
  if (Transform* parent = self->parent()) {
    healthGreenTFM = parent->Find("Platform/Health/SpriteGreen");
    healthRedTFM = parent->Find("Platform/Health/BloodMask");
  }
  if (Comfort::SafePalette()) {
    // Blue over orange: a bar that red-green colour blindness still reads.
    for (auto [part, path] : {std::pair{healthGreenTFM.Get(), "Texture2D/HealthBarGreenSafe"},
                              std::pair{healthRedTFM.Get(), "Texture2D/HealthBarMaskSafe"}})
      if (SpriteRenderer* sr = part ? part->GetComponent<SpriteRenderer>() : nullptr)
        sr->sprite = Resources::Load<Sprite>(path);
  }
  RefreshHealth();
}

// ---- the draw cycle ------------------------------------------------------------

bool Ragdoll::TouchBegin(glm::vec2 point) {
  // A time scale of zero counts as a pause. It is tested only here, so a draw already under way
  // can still be moved and ended during one.
  if (isSleeping || IsDead || isFrozen || Time::timeScale() == 0) return false;
  aimingRate = 0;
  if (Animator* a = amtr.Get()) {
    // A trigger stays set until a transition uses it, so leftovers of the last release are cleared
    // first; otherwise one could pull the animator straight out of the new aim.
    a->ResetTrigger("reset");
    a->ResetTrigger("shoot");
    a->SetTrigger("aim");
  }
  // Both ends start at the same point, so the drag has zero length and the first pose is an
  // undrawn bow.
  startPosition = endPosition = point;
  Aiming();
  return true;
}

bool Ragdoll::TouchMove(glm::vec2 point) {
  if (isSleeping || isFrozen || IsDead) return false;
  endPosition = point;
  Aiming();
  return true;
}

bool Ragdoll::TouchEnd(glm::vec2 point) {
  if (isSleeping || IsDead) return false;
  endPosition = point;
  Aiming();
  Shoot();
  return true;
}

void Ragdoll::Aiming() {
  if (aimingClip) aimingClip->SampleAnimation(gameObject(), aimingRate);
}

// The arrow has to leave before the arms are levelled and aimingRate is cleared: Launch takes its
// force from aimingRate and NockDirection reads the arrow as posed. The limit itself counts as a
// shot: 0.19 only resets the animator, 0.2 looses.
void Ragdoll::Shoot() {
  PlayClip(soundShoot, gameObject());
  Animator* a = amtr.Get();
  if (a) a->ResetTrigger("aim");
  if (aimingRate < kMinShootRate) {
    if (a) a->SetTrigger("reset");
  } else {
    // Takes the animator from the held draw into the release.
    if (a) a->SetTrigger("shoot");
    AddPhysArrow();
  }
  if (Transform* arms = armTFM.Get()) arms->SetEulerAngles({0, 0, 0});
  aimingRate = 0;
}

void Ragdoll::AddPhysArrow() {
  if (Animator* a = amtr.Get()) a->SetEnabled(true);
}

// ---- hits ----------------------------------------------------------------------

void Ragdoll::HurtByArrow(Arrow* arrow, Collider2D* collider, float power) {
  // The dead take no more hits, so Die and the throw of the bow happen once per fighter even if
  // several arrows land.
  if (IsDead || !arrow || !collider) return;
  GameObject* part = collider->gameObject();
  const glm::vec2 forward = glm::vec2(arrow->transform()->right());
  const ArrowRow* row = arrow->Data;
  BattleManager* manager = BattleManager::Instance();

  // In this mode the apple and the head are reported to the manager and return early, leaving
  // health untouched; a head hit still collapses the figure. Any other part falls through to the
  // ordinary damage below.
  if (manager && manager->mode == BattleMode::APPLE) {
    if (part->name == "apple") {
      manager->OnHitApple(this);
      if (auto* body = part->GetComponent<Rigidbody2D>()) body->SetIsKinematic(true);
      if (auto* sprite = part->GetComponent<SpriteRenderer>()) sprite->SetEnabled(false);
      if (auto* boom = part->GetComponent<BoomEffect>()) boom->Play();
      // It flies on through the apple.
      arrow->transform()->SetParent(nullptr, true);
      return;
    }
    if (part->name == "head") {
      manager->OnHitApple(this);
      PlayClip(soundDamage2, gameObject());
      EnablePhysics();
      if (Rigidbody2D* body = collider->attachedRigidbody()) body->AddForce(forward * power);
      glm::vec2 f = forward * power / 7.0f;
      AddBowForce(f, f);
      return;
    }
  }

  const bool isHead = part->name == "head";
  int damage = row ? row->Damage : 0;
  // With row damage 1 and headCrit 2, a head hit takes 2, which is enough to kill a fighter at the
  // default health of 2. A missing row gives 0 damage.
  if (isHead) damage *= headCrit;
  currentHealth -= damage;
  if (currentHealth <= 0) {
    Die();
    ResetBowString();
    PlayClip(soundDamage2, gameObject());
    // Physics goes on before the push, because a kinematic body does not respond to forces. The
    // bow and arrow each get a seventh of the power: 700 on the body gives 100 on each of them.
    EnablePhysics();
    if (Rigidbody2D* body = collider->attachedRigidbody()) body->AddForce(forward * power);
    glm::vec2 f = forward * power / 7.0f;
    AddBowForce(f, f);
  } else {
    PlayClip(soundDamage1, gameObject());
    if (Animator* a = amtr.Get()) a->SetTrigger("hurt");
  }
  RefreshHealth();
  // This comes after the damage is taken, since the burst is chosen by whether currentHealth has
  // reached zero.
  AddBloodEffect(isHead, part->transform()->position(), arrow->transform()->eulerAngles());
  HitFeedback::OnHurt(*this, part->transform()->position(), damage, isHead, IsDead);

  if (!row) return;
  // At most one effect is applied per hit, tried in the order burn, slow, freeze. A row with both
  // DelayDamage and SlowTime only burns a surviving fighter.
  if (!IsDead && row->DelayDamage > 0) {
    ShowEffectBadge(kBurnBadge);
    Handle<Ragdoll> me = this;
    Handle<Arrow> burning = arrow;
    // Fighter and arrow are held by handle because either may be gone when the delay ends. The row
    // is a plain pointer, so the arrow table has to outlive the delay.
    Tween::DelayedCall(kDelayDamageSeconds, [me, burning, row] {
      if (Ragdoll* r = me.Get())
        r->DelayedDamage(burning, row);
      else if (burning)
        // The fighter is gone but the arrow still burns: the explosion shows all the same.
        Ragdoll::DelayedDamageEffect(burning);
    }).IgnoreTimeScale();
    return;
  }
  if (row->SlowTime > 0) {
    // Time adds up instead of restarting: a 3 second slow landing with 2 seconds left gives 5. A
    // freeze adds to the same timer.
    effectTime += float(row->SlowTime);
    isSlowing = true;
    TintHead(Comfort::SafePalette() ? kSafeSlowingColor : slowingColor);
    ShowEffectBadge(kSlowBadge);
    return;
  }
  if (row->FrozenTime > 0) {
    effectTime += float(row->FrozenTime);
    TintHead(frozenColor);
    ShowEffectBadge(kFrozenBadge);
    isFrozen = true;
    HitFeedback::OnFrozen(*this);
    if (Animator* a = amtr.Get()) {
      // Disabling the animator holds the pose. The "hurt" trigger set earlier in this same hit is
      // taken back, or the flinch would play once the animator runs again.
      a->SetEnabled(false);
      a->ResetTrigger("hurt");
    }
    if (auto* hero = dynamic_cast<HeroRagdoll*>(this)) hero->EndDraw();
  }
}

void Ragdoll::DelayedDamageEffect(Handle<Arrow> arrow) {
  LoadAsset<Prefab>("Prefab/BoomEffect", [arrow](std::shared_ptr<Prefab> p) {
    // An arrow destroyed meanwhile (fallen, or gone with its target) has nothing to burst on.
    Arrow* a = arrow.Get();
    if (!a) return;
    // The burst is a child of the arrow, so it moves with it and goes when it goes; the local
    // transform is then reset to sit exactly on the arrow at its scale.
    GameObject* boom = Instantiate(*p, a->transform());
    if (!boom) return;
    boom->transform()->SetLocalPosition({0, 0, 0});
    boom->transform()->SetLocalScale({1, 1, 1});
    boom->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    Destroy(boom, 3.0f);
  });
}

void Ragdoll::DelayedDamage(Handle<Arrow> arrow, const ArrowRow* row) {
  DelayedDamageEffect(arrow);
  // A slow or freeze that landed during the delay has replaced the burn badge, and that newer
  // badge must stay.
  if (effectBadgeSprite_ == kBurnBadge) ShowEffectBadge("");
  // The explosion is shown even on a fighter killed in the meantime, but health and physics are
  // left alone.
  if (IsDead) return;
  currentHealth -= row->DelayDamage;
  if (currentHealth <= 0) {
    Die();
    ResetBowString();
    // The animator is stopped so that it does not go on posing the body parts that physics is
    // about to move.
    if (Animator* a = amtr.Get()) a->SetEnabled(false);
    PlayClip(soundDamage2, gameObject());
    EnablePhysics();
  }
  RefreshHealth();
  if (Transform* body = transform()->Find("body"))
    HitFeedback::OnHurt(*this, body->position(), row->DelayDamage, false, IsDead);
}

void Ragdoll::Die() {
  currentHealth = 0;
  IsDead = true;
}

// ---- small operations ------------------------------------------------------------

void Ragdoll::PlayAni(std::string_view aniName) {
  if (Animator* a = amtr.Get()) a->Play(aniName);
}

void Ragdoll::SetHealth(int v) {
  // Maximum and current are set together, so this also refills the bar.
  maxHealth = currentHealth = v;
  RefreshHealth();
}

void Ragdoll::AddBowForce(glm::vec2 bowForce, glm::vec2 arrowForce) {
  auto fling = [](Transform* t, glm::vec2 force) {
    if (!t) return;
    GameObject* go = t->gameObject();
    // An existing body is reused, so a second throw pushes the same one instead of adding another.
    auto* body = go->GetComponent<Rigidbody2D>();
    if (!body) body = go->AddComponent<Rigidbody2D>();
    body->SetBodyType(RigidbodyType2D::Dynamic);
    // The assets keep the bow's and the nocked arrow's colliders off while they
    // are held (they would count as body parts), so that thrown they land.
    for (Collider2D* c : go->GetComponents<Collider2D>()) c->SetEnabled(true);
    body->AddForce(force);
  };
  fling(bowTFM.Get(), bowForce);
  fling(arrowTFM.Get(), arrowForce);
}

void Ragdoll::RefreshHealth() {
  Transform* green = healthGreenTFM.Get();
  Transform* red = healthRedTFM.Get();
  if (!green || !red) return;
  // The mask moves and widens as health falls. With 1 of 4 left the ratio is 0.25, so x is 0.25
  // and the width 15; full health gives width 0 and death 20. A maximum of zero counts as empty,
  // which avoids dividing by it.
  float ratio = maxHealth > 0 ? float(currentHealth) / float(maxHealth) : 0.0f;
  ratio = std::clamp(ratio, 0.0f, 1.0f);
  glm::vec3 p = red->localPosition();
  p.x = ratio;
  red->SetLocalPosition(p);
  glm::vec3 s = red->localScale();
  s.x = 20.0f - ratio * 20.0f;
  red->SetLocalScale(s);
}

void Ragdoll::AddBloodEffect(bool isHead, glm::vec3 pos, glm::vec3 rot) {
  // The blood set follows the object's exact name, so renaming a fighter object changes its blood.
  const bool enemySet = name() == "Enemyragdoll" || name() == "NetPlayer";
  const auto& set = enemySet ? enemyBlood_ : heroBlood_;
  // Nothing is shown until all three bursts have loaded, even if the one needed is already there.
  if (!set[0] || !set[1] || !set[2]) return;
  const Prefab& burst = isHead ? *set[2] : (currentHealth <= 0 ? *set[1] : *set[0]);
  GameObject* blood =
      Instantiate(burst, pos, Transform::EulerToQuat({rot.x, rot.y, rot.z + 130.0f}));
  if (blood) Destroy(blood, 7.0f);
}

void Ragdoll::ResetBowString() {
  if (Transform* s = bowString1.Get()) {
    s->SetLocalPosition(bowString1Position);
    s->SetLocalEulerAngles(nowString1Rotation);
    s->SetLocalScale(bowString1Scale);
  }
  if (Transform* s = bowString2.Get()) {
    s->SetLocalPosition(bowString2Position);
    s->SetLocalEulerAngles(bowString2Rotation);
    s->SetLocalScale(bowString2Scale);
  }
}

void Ragdoll::IgnorePhysics() {
  int layer = Layers::NameToLayer("IgnoreAllExceptGround");
  // A negative number means the layer is unknown. Returning here keeps it from being written to
  // the whole figure.
  if (layer < 0) {
    QV_LOG_ERROR("no layer IgnoreAllExceptGround; " << name() << " keeps its layers");
    return;
  }
  ResetLayer(gameObject(), layer);
}

void Ragdoll::ResetLayer(GameObject* obj, int newLayer) {
  if (!obj) return;
  obj->SetLayer(newLayer);
  for (Transform* child : obj->transform()->children()) ResetLayer(child->gameObject(), newLayer);
}

glm::vec3 Ragdoll::WorldPositionOnPlane(glm::vec2 screenPoint, float z) {
  Camera* camera = Camera::main();
  // Without a camera the screen point is passed back unconverted; a ray that misses the plane
  // gives its own origin at depth z.
  if (!camera) return {screenPoint, z};
  Ray ray = camera->ScreenPointToRay(screenPoint);
  auto distance = ray.IntersectPlaneZ(z);
  if (!distance) return {ray.origin.x, ray.origin.y, z};
  return ray.GetPoint(*distance);
}

float Ragdoll::NormalizeAngle(float angle) {
  // Infinity would never leave the loops below, since adding or taking 360 does not change it. For
  // finite input, -90 becomes 270, while 360 itself stays 360.
  if (!std::isfinite(angle)) return 0;
  while (angle > 360.0f) angle -= 360.0f;
  while (angle < 0.0f) angle += 360.0f;
  return angle;
}

float Ragdoll::ToRadius(float angle) { return angle * kPi / 180.0f; }
float Ragdoll::ToAngle(float radius) { return radius * 180.0f / kPi; }

// A drag of 3.5 units gives (3.5 - 1) / 5 = 0.5. Anything up to 1 unit gives 0, and 6 or more
// gives 1.
float Ragdoll::DrawStrength(glm::vec2 drag) {
  return std::clamp(std::max(0.0f, glm::length(drag) - kDrawSlack) / (kFullDrawDrag - kDrawSlack),
                    0.0f, 1.0f);
}

float Ragdoll::DragAngle(glm::vec2 drag) {
  return NormalizeAngle(ToAngle(std::atan2(drag.y, drag.x)));
}

float Ragdoll::ClampAim(SideEnum side, float d) {
  // A straight pull back, 180, aims level at 0; a pull to 270 would be 90 and is held at 60.
  if (side == SideEnum::LEFT) return std::clamp(d - 180.0f, -60.0f, 60.0f);
  // The blocked arc snaps to its nearer edge: 100 becomes 75 and 200 becomes 285, while 30 and 350
  // pass unchanged. The result stays in [0, 360] and is not turned negative.
  if (d >= 75.0f && d <= 285.0f) return d <= 180.0f ? 75.0f : 285.0f;
  return d;
}

glm::vec2 Ragdoll::MoveTowards(glm::vec2 current, glm::vec2 target, float maxDistance) {
  glm::vec2 delta = target - current;
  float distance = glm::length(delta);
  // The zero test protects the division below when maxDistance is negative. From (0, 0) to (3, 4)
  // with a limit of 1, the step ends at (0.6, 0.8).
  if (distance <= maxDistance || distance == 0.0f) return target;
  return current + delta / distance * maxDistance;
}

bool Ragdoll::SamePoint(glm::vec2 a, glm::vec2 b) {
  glm::vec2 d = a - b;
  // The limit applies to the squared distance, so points closer than about 0.00001 units count as
  // equal.
  return glm::dot(d, d) < 9.99999944e-11f;
}

// ---- helpers for the subclasses ------------------------------------------------

void Ragdoll::EnablePhysics() {
  if (auto* controller = gameObject()->GetComponentInParent<PhysicsController>())
    controller->EnablePhysic();
}

const char* const Ragdoll::kSlowBadge = "Texture2D/EffectSlow";
const char* const Ragdoll::kFrozenBadge = "Texture2D/EffectFrozen";
const char* const Ragdoll::kBurnBadge = "Texture2D/EffectBurn";

void Ragdoll::TintHead(const Color& c) {
  if (SpriteRenderer* head = headRender.Get()) head->color = c;
}

void Ragdoll::CountDownEffect(float dt, float threshold) {
  if (!isSlowing && !isFrozen) return;
  // The call that brings the timer down to the threshold does not clear the effect; the next one
  // does. From 1.0 with a threshold of 0 and steps of 0.5, the third call clears it.
  if (effectTime > threshold) {
    effectTime -= dt;
    return;
  }
  isFrozen = false;
  isSlowing = false;
  TintHead(headColor);
  ShowEffectBadge("");
  effectTime = 0;
}

void Ragdoll::ShowEffectBadge(const std::string& sprite) {
  if (GameObject* old = effectBadge_.Get()) Destroy(old);
  effectBadge_ = nullptr;
  // The name is kept even when there is no head to carry the badge, because DelayedDamage compares
  // it to learn which effect is current.
  effectBadgeSprite_ = sprite;
  Transform* head = transform()->Find("body/head");
  if (sprite.empty() || !head) return;
  GameObject* badge = GameObject::Create("EffectBadge", head);
  // Above the head whatever the fighter's size; the head's own turn is undone so it reads.
  float s = std::abs(head->lossyScale().y);
  badge->transform()->SetPosition(head->position() + glm::vec3(0.0f, 0.6f * s, 0.0f));
  badge->transform()->SetRotation(glm::quat(1, 0, 0, 0));
  auto* sr = badge->AddComponent<SpriteRenderer>();
  sr->sprite = Resources::Load<Sprite>(sprite);
  sr->sortingLayerName = "Effect";
  sr->sortingOrder = 20;
  effectBadge_ = badge;
}

GameObject* Ragdoll::MakeArrow(const char* layerName) {
  // The nocked arrow is required here because Launch reads its position without testing the
  // handle.
  if (!arrowTemplate_ || !arrowTFM) return nullptr;
  GameObject* go = Instantiate(*arrowTemplate_);
  if (!go) return nullptr;
  go->SetLayer(std::string_view(layerName));
  return go;
}

bool Ragdoll::IsMirrored() const { return transform()->lossyScale().x < 0; }

void Ragdoll::SetArmAngle(float a) {
  aimAngle = a;
  if (Transform* arms = armTFM.Get()) arms->SetEulerAngles({0, 0, IsMirrored() ? -a : a});
}

glm::vec2 Ragdoll::NockDirection() const {
  const Transform* nocked = arrowTFM.Get();
  if (!nocked) return {side == SideEnum::LEFT ? 1.0f : -1.0f, 0.0f};
  // A w of 0 drops the translation and leaves only direction. Going through the full matrix keeps
  // a mirroring scale, which a rotation alone would lose.
  glm::vec2 d(nocked->localToWorldMatrix() * glm::vec4(1, 0, 0, 0));
  float n = glm::length(d);
  return n > 0 ? d / n : glm::vec2(1, 0);
}

// One angle serves for both the sprite's turn and the flight, so the arrow points the way it
// travels.
void Ragdoll::LaunchAlongNock(GameObject* go) {
  glm::vec2 d = NockDirection();
  float degrees = ToAngle(std::atan2(d.y, d.x));
  Launch(go, Transform::EulerToQuat({0, 0, degrees}), degrees);
}

void Ragdoll::Launch(GameObject* go, glm::quat rotation, float flightDegrees) {
  Transform* t = go->transform();
  t->SetPosition(arrowTFM->position());
  t->SetRotation(rotation);
  float s = transform()->localScale().y;
  t->SetLocalScale({s, s, s});
  float theta = ToRadius(flightDegrees);
  // Strength scales the force linearly: a half draw with maxPower 1000 gives 500, which at 90
  // degrees is (0, 500). aimingRate must therefore still hold the draw when this runs.
  glm::vec2 force = aimingRate * float(maxPower) * glm::vec2(std::cos(theta), std::sin(theta));
  if (auto* arrow = go->GetComponent<Arrow>()) {
    arrow->Shoot(force);
    arrow->Data = arrowRow_;
  } else {
    QV_LOG_ERROR(go->name << " has no Arrow to launch");
  }
}

}  // namespace qv::game
