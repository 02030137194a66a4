#include "game/data/jump_to_start.h"

#include "engine/core/registry.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"

namespace qv::game {

QV_REGISTER_COMPONENT(JumpToStart)

void JumpToStart::Reflect(Reflector& r) {
  r.Field("timer", timer);
  r.Field("tweenTime", tweenTime);
  r.Field("tips", tips);
}

void JumpToStart::Update() {
  if (timer < tweenTime) {
    timer += Time::deltaTime();
    return;
  }
  // Asked for again every frame: the first call that fires switches the scene, and
  // the rest die with this component.
  Handle<JumpToStart> self(this);
  Tween::DelayedCall(1.0f, [self] {
    if (self) self->Jump();
  }).SetTarget(this);
}

void JumpToStart::Jump() { SceneManager::LoadScene("Login"); }

}  // namespace qv::game
