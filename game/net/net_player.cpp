/*
 * Turns either received aim messages or a simulated drag into the opponent's pose and shots.
 * NetAiming, NetShot and AimStart only store a target and clear isSleeping; LateUpdate does the
 * visible work while IsMyRound holds. In replay it samples the aiming clip and fires when bShot is
 * set, and in auto play it moves a virtual touch to touchPoint and releases it. Both ways end with
 * isSleeping set, so the next shot needs a new call.
 */
#include "game/net/net_player.h"

#include <cmath>
#include <string>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"
#include "game/battle/battle_manager.h"
#include "game/data/hero_row.h"

namespace qv::game {

QV_REGISTER_COMPONENT(NetPlayer)

void NetPlayer::Reflect(Reflector& r) {
  Ragdoll::Reflect(r);
  r.Field("arrowPath", arrowPath);
}

// Data, side and arrowId must be set beforehand: the row gives the health, and arrow id 3 loads
// "Texture2D/Arrow3". The fighter then sleeps until an aim, a shot or AimStart wakes it.
void NetPlayer::Appear() {
  Ragdoll::Appear();
  if (Data) {
    maxHealth = currentHealth = Data->Health;
    headCrit = Data->HeadCrit;
    maxPower = Data->MaxPower;
  }
  speedAiming = kAutoAimSpeed;
  if (SpriteRenderer* nocked = arrowImg.Get())
    nocked->sprite = Resources::Load<Sprite>(arrowPath + std::to_string(arrowId));
  startPosition = glm::vec2(transform()->position());
  isSleeping = true;
}

void NetPlayer::NetAiming(float aimRate, float aimAngle) {
  isSleeping = false;
  // Aim messages repeat during a draw, so the trigger is set only outside the "Aiming" state.
  if (Animator* a = amtr.Get(); a && a->GetCurrentStateName() != "Aiming") {
    a->ResetTrigger("reset");
    a->ResetTrigger("shoot");
    a->SetTrigger("aim");
  }
  aimingRate = aimRate;
  eulerAngles.z = aimAngle;
}

// A shot that arrives outside the opponent's turn stays pending, because LateUpdate returns before
// it reads bShot.
void NetPlayer::NetShot(float aimRate, float aimAngle) {
  isSleeping = false;
  aimingRate = aimRate;
  eulerAngles.z = aimAngle;
  bShot = true;
}

void NetPlayer::AimStart() {
  BattleManager* manager = BattleManager::Instance();
  Transform* player = manager ? manager->HeroTFM() : nullptr;
  if (!player) return;
  glm::vec2 me = glm::vec2(transform()->position());
  glm::vec2 away = me - glm::vec2(player->position());
  float theta = std::atan2(away.y, away.x);
  float r = Random::Range(6.0f, 10.0f);
  // The sign of delta makes both sides pull downward. With the opponent at (10, 0) and the player
  // at (-10, 0), theta is 0; r = 8 and delta = -10 degrees put touchPoint near (17.9, -1.4).
  float delta = side == SideEnum::LEFT ? Random::Range(0.0f, 20.0f) : Random::Range(-20.0f, 0.0f);
  delta = ToRadius(delta);
  isSleeping = false;
  touchPoint = me + r * glm::vec2(std::cos(theta + delta), std::sin(theta + delta));
  startPosition = endPosition = me;
  TouchBegin(startPosition);
}

void NetPlayer::Aiming() {
  glm::vec2 v = endPosition - startPosition;
  aimingRate = DrawStrength(v);
  SetArmAngle(ClampAim(side, DragAngle(v)));
  Ragdoll::Aiming();
}

void NetPlayer::LateUpdate() {
  if (!IsMyRound || IsDead || isSleeping || isFrozen) return;
  BattleManager* manager = BattleManager::Instance();
  if (!manager || manager->gameOver()) return;
  if (!autoPlay) {
    if (aimingClip) aimingClip->SampleAnimation(gameObject(), aimingRate);
    // The received angle has the sender's meaning; a mirrored opponent shows it
    // turned through its mirror, as the sender's own screen does.
    SetArmAngle(eulerAngles.z);
    if (bShot) {
      Shoot();
      isSleeping = true;
      bShot = false;
    }
    return;
  }
  endPosition = MoveTowards(endPosition, touchPoint, speedAiming * Time::deltaTime());
  TouchMove(endPosition);
  if (SamePoint(endPosition, touchPoint)) {
    TouchEnd(endPosition);
    isSleeping = true;
  }
}

void NetPlayer::AddPhysArrow() {
  GameObject* go = MakeArrow("EnemyArrow");
  if (!go) return;
  LaunchAlongNock(go);
}

void NetPlayer::Die() {
  IsDead = true;
  currentHealth = 0;
  if (BattleManager* manager = BattleManager::Instance()) manager->OnNetPlayerDie();
}

void NetPlayer::Update() {
  CountDownEffect(Time::deltaTime(), 0.0f);
  if (Input::GetKeyDown(KeyCode::A)) AimStart();
}

}  // namespace qv::game
