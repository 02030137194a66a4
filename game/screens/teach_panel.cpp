/*
 * Moves a hand image in a repeating sweep beside the hero. OnEnable schedules shou, which turns
 * the hero's world position into the sweep's two end points, and Update moves the hand between
 * them every frame.
 */
#include "game/screens/teach_panel.h"

#include <algorithm>

#include <glm/common.hpp>

#include "engine/core/game_object.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/ui/image.h"
#include "game/battle/battle_manager.h"

namespace qv::game {

QV_REGISTER_COMPONENT(TeachPanel)

void TeachPanel::Reflect(Reflector& r) {
  r.Field("shou3", shou3);
  r.Field("_moveTime", _moveTime);
}

void TeachPanel::RegisterMessages(MessageTable<TeachPanel>& m) { m.Add("shou", &TeachPanel::shou); }

// Also serves as the retry of shou, so each further look at the hero waits kPlaceDelay again.
void TeachPanel::OnEnable() {
  Handle<TeachPanel> me = this;
  Tween::DelayedCall(kPlaceDelay, [me] {
    if (me) me->shou();
  }).SetTarget(this);
}

void TeachPanel::shou() {
  if (Prefs::GetInt("teach", 0) != 0) return;
  BattleManager* manager = BattleManager::Instance();
  Transform* hero = manager ? manager->HeroTFM() : nullptr;
  if (!hero) {
    // The hero is still on its way in: look again a moment later.
    if (isActiveAndEnabled()) OnEnable();
    return;
  }
  glm::vec3 p = hero->position();
  // Screen pixels of a 1920 x 1080 frame over the battle camera's 50 x 30 units.
  _target = {p.x * 1920.0f / 50.0f + 960.0f - 100.0f, p.y * 1080.0f / 30.0f + 540.0f - 200.0f};
  // A hero at (0, 0) gives a target of (860, 340) and a start of (960, 340).
  _from = _target + glm::vec2(100.0f, 0.0f);
}

void TeachPanel::Update() {
  ui::Image* hand = shou3.Get();
  if (!hand) return;
  _timeCount += Time::deltaTime();
  float t = _moveTime > 0 ? std::min(_timeCount / _moveTime, 1.0f) : 1.0f;
  glm::vec2 at = glm::mix(_from, _target, t);
  // With the 100 px sweep this restarts past t = 0.98, about 1.47 s into the default 1.5 s. Until
  // shou has placed the sweep both points are zero, so the branch is taken each frame and holds
  // the timer at 0.
  if (at.x < _target.x + 2.0f) {
    at = _from;
    _timeCount = 0;
  }
  hand->transform()->SetPosition({at, 0.0f});
}

}  // namespace qv::game
