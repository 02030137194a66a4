/*
 * Builds the feedback for a strike out of plain sprite objects made in code. OnHurt raises a
 * damage number, adds a callout and a sound for a head hit, and knocks the main camera on a kill;
 * OnFrozen plays a sound and shows a burst. Each spawned object carries a FloatUp, which lifts,
 * fades and finally destroys it, so nothing here keeps track of them. The camera's CameraPunch
 * stays attached and is reused.
 */
#include "game/combat/hit_feedback.h"

#include "game/data/comfort.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "game/combat/combat_links.h"
#include "game/combat/ragdoll.h"

namespace qv::game {

QV_REGISTER_COMPONENT(FloatUp)
QV_REGISTER_COMPONENT(CameraPunch)

namespace {

constexpr float kDigitWidth = 0.6f;  // units a digit takes at scale 1, a little tighter than its art
constexpr float kNumberScale = 1.3f;

// All share one sorting layer, so `order` alone settles overlaps: callout 11 over digits 10 over
// freeze burst 5.
SpriteRenderer* AddSprite(GameObject* go, const std::string& path, int order) {
  auto* sr = go->AddComponent<SpriteRenderer>();
  sr->sprite = Resources::Load<Sprite>(path);
  sr->sortingLayerName = "Effect";
  sr->sortingOrder = order;
  return sr;
}

// The damage in the white number art, centred over the wound.
void DamageNumber(glm::vec3 at, int damage) {
  // Negative damage shows as 0, so there is always at least one digit and size() - 1 below cannot
  // wrap.
  const std::string digits = std::to_string(std::max(0, damage));
  GameObject* root = GameObject::Create("DamageNumber");
  root->transform()->SetPosition({at.x, at.y + 0.4f, 0.0f});
  root->transform()->SetLocalScale({kNumberScale, kNumberScale, 1.0f});
  // Centres the row: "125" gives left = -0.6, so the digits sit at -0.6, 0 and 0.6 before the
  // root's scale.
  const float left = -kDigitWidth * float(digits.size() - 1) / 2.0f;
  for (size_t i = 0; i < digits.size(); ++i) {
    GameObject* d = GameObject::Create(std::string("Digit") + digits[i], root->transform());
    d->transform()->SetLocalPosition({left + kDigitWidth * float(i), 0.0f, 0.0f});
    AddSprite(d, std::string("Texture2D/Level_") + digits[i], 10);
  }
  root->AddComponent<FloatUp>();
}

void Callout(glm::vec3 at) {
  GameObject* go = GameObject::Create("HeadshotCallout");
  // Well above the head, clear of the number rising from the wound.
  go->transform()->SetPosition({at.x, at.y + 3.4f, 0.0f});
  go->transform()->SetLocalScale({2.0f, 2.0f, 1.0f});
  AddSprite(go, "Texture2D/UI/Headshot", 11);
  auto* f = go->AddComponent<FloatUp>();
  f->rise = 0.8f;
  f->life = 1.1f;
}

}  // namespace

void HitFeedback::OnHurt(Ragdoll& fighter, glm::vec3 at, int damage, bool head, bool killed) {
  DamageNumber(at, damage);
  if (head) {
    Callout(at);
    PlayClip(Resources::Load<AudioClip>("AudioClip/headshot"), fighter.gameObject());
  }
  // Less motion: no knock of the camera.
  if (killed && !Comfort::ReducedMotion())
    if (Camera* cam = Camera::main()) {
      auto* punch = cam->gameObject()->GetComponent<CameraPunch>();
      if (!punch) punch = cam->gameObject()->AddComponent<CameraPunch>();
      // Knocked away from the one who fell.
      glm::vec3 away = cam->transform()->position() - fighter.transform()->position();
      // Only the side counts, not the distance: camera at x 0 and fighter at x 5 gives -1, a knock
      // to the left and down.
      punch->Punch({away.x >= 0 ? 1.0f : -1.0f, -0.5f, 0.0f}, kPunch);
    }
}

void HitFeedback::OnFrozen(Ragdoll& fighter) {
  PlayClip(Resources::Load<AudioClip>("AudioClip/freeze"), fighter.gameObject());
  if (Comfort::ReducedMotion()) return;  // the burst is a flash; the badge still says frozen
  Transform* head = fighter.transform()->Find("body/head");
  glm::vec3 at = head ? head->position() : fighter.transform()->position();
  GameObject* go = GameObject::Create("FreezeBurst");
  go->transform()->SetPosition({at.x, at.y, 0.0f});
  const float s = 1.2f * std::abs(fighter.transform()->lossyScale().y);
  go->transform()->SetLocalScale({s, s, 1.0f});
  AddSprite(go, "Texture2D/FreezeBurst", 5);
  auto* f = go->AddComponent<FloatUp>();
  f->rise = 0.2f;
  f->life = 0.7f;
}

void FloatUp::Update() {
  // Taken on the first update, so the spawner must have placed the object by then.
  if (!started_) {
    start_ = transform()->position();
    started_ = true;
  }
  age_ += Time::deltaTime();
  // The floor avoids dividing by zero; a life of 0 ends on the first update.
  const float t = std::clamp(age_ / std::max(life, 1e-3f), 0.0f, 1.0f);
  // Quick out, slow settle; the fade waits for the second half.
  const float ease = 1.0f - (1.0f - t) * (1.0f - t);
  transform()->SetPosition(start_ + glm::vec3(0.0f, rise * ease, 0.0f));
  const float alpha = t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 2.0f;
  for (auto* sr : gameObject()->GetComponentsInChildren<SpriteRenderer>(true)) sr->color.a = alpha;
  if (age_ >= life) Destroy(gameObject());
}

void CameraPunch::Punch(glm::vec3 direction, float strength) {
  // A punch during a shake keeps the old rest position; taking the displaced one would leave the
  // camera shifted for good.
  if (left_ <= 0) rest_ = transform()->position();
  knock_ = direction * strength;
  left_ = HitFeedback::kPunchTime;
}

void CameraPunch::LateUpdate() {
  if (left_ <= 0) return;
  left_ = std::max(0.0f, left_ - Time::unscaledDeltaTime());
  // k falls from 1 to 0: at 2/3 the cosine is -1, so the offset is -2/3 of the knock. At 0 the
  // last write lands exactly on rest_.
  const float k = left_ / HitFeedback::kPunchTime;
  // A damped shake: the knock flips side as it dies away.
  const float wobble = std::cos((1.0f - k) * 3.0f * 3.14159265f);
  transform()->SetPosition(rest_ + knock_ * (k * wobble));
}

}  // namespace qv::game
