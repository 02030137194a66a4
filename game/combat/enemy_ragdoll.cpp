/*
 * Drives the computer's fighter as a loop of timed draws. Appear schedules AimStart, which picks a
 * pull target and clears the sleep flag; LateUpdate then drags the end point there, releases, and
 * schedules the next AimStart. The delays hold handles and ignore the time scale, so they run
 * through a pause and do nothing once the fighter is gone.
 */
#include "game/combat/enemy_ragdoll.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "game/battle/battle_manager.h"
#include "game/data/enemy_row.h"

namespace qv::game {

QV_REGISTER_COMPONENT(EnemyRagdoll)

void EnemyRagdoll::Appear() {
  Ragdoll::Appear();
  if (Data) {
    maxHealth = currentHealth = Data->Health;
    speedAiming = float(Data->AimingSpeed);
    sleepingTime = float(Data->SleepTime);
    headCrit = Data->HeadCrit;
    maxPower = Data->MaxPower;
  }
  // Keeps LateUpdate idle until AimStart has chosen a target.
  isSleeping = true;
  AimStartLater(Data ? float(Data->SleepTime) : sleepingTime);
}

void EnemyRagdoll::AimStartLater(float seconds) {
  Handle<EnemyRagdoll> me = this;
  Tween::DelayedCall(seconds, [me] {
    if (EnemyRagdoll* e = me.Get()) e->AimStart();
  }).IgnoreTimeScale();
}

void EnemyRagdoll::AimStart() {
  BattleManager* manager = BattleManager::Instance();
  Transform* hero = manager ? manager->HeroTFM() : nullptr;
  if (!hero) {
    // Between a hero's removal and the next one's placement: wait for it.
    AimStartLater(kNoHeroRetry);
    return;
  }
  glm::vec2 me = glm::vec2(transform()->position());
  glm::vec2 away = me - glm::vec2(hero->position());
  float angle = std::atan2(away.y, away.x);
  float length = Random::Range(3.0f, 10.0f);
  // A pull shorter than 4 gets a fixed turn of -40 degrees (-0.6981317 rad); longer ones get a
  // random turn between -20 and 0.
  float offset = length < 4.0f ? -0.6981317f : ToRadius(Random::Range(-20.0f, 0.0f));
  isSleeping = false;
  touchPoint = me + length * glm::vec2(std::cos(angle + offset), std::sin(angle + offset));
  startPosition = endPosition = me;
  // A refusal (frozen, paused) does not stop the draw below.
  TouchBegin(startPosition);
}

void EnemyRagdoll::LateUpdate() {
  // Freezing only suspends the pull: the end point stays where it is and moves on after the thaw.
  if (IsDead || isSleeping || isFrozen) return;
  BattleManager* manager = BattleManager::Instance();
  if (!manager || manager->gameOver()) return;
  float k = isSlowing ? 0.5f : 1.0f;
  // At aim speed 10 and a 0.02 s frame the step is 0.2, or 0.1 while slowed.
  endPosition = MoveTowards(endPosition, touchPoint, speedAiming * k * Time::deltaTime());
  TouchMove(endPosition);
  if (SamePoint(endPosition, touchPoint)) {
    isSleeping = false;
    TouchEnd(endPosition);
    AimStartLater(sleepingTime);
  }
}

void EnemyRagdoll::Aiming() {
  glm::vec2 drag = endPosition - startPosition;
  if (Transform* arms = armTFM.Get()) arms->SetEulerAngles({0, 0, DragAngle(drag)});
  aimingRate = DrawStrength(drag);
  Ragdoll::Aiming();
}

void EnemyRagdoll::AddPhysArrow() {
  if (isSleeping) return;
  // Blocks a second arrow and the pull in LateUpdate until the pause is over.
  isSleeping = true;
  Handle<EnemyRagdoll> me = this;
  Tween::DelayedCall(sleepingTime, [me] {
    if (me) me->isSleeping = false;
  }).IgnoreTimeScale();

  if (GameObject* go = MakeArrow("EnemyArrow")) {
    Transform* nocked = arrowTFM.Get();
    glm::vec3 e = nocked->eulerAngles() + glm::vec3(0, 0, 180);
    Launch(go, Transform::EulerToQuat(e), e.z);
  }
  Ragdoll::AddPhysArrow();
}

void EnemyRagdoll::Die() {
  IsDead = true;
  currentHealth = 0;
  if (BattleManager* manager = BattleManager::Instance()) manager->OnEnemyDie(this);
}

void EnemyRagdoll::Update() { CountDownEffect(Time::deltaTime(), 0.0001f); }

}  // namespace qv::game
