#include "game/combat/hide_object.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"

namespace qv::game {

QV_REGISTER_COMPONENT(HideObject)

namespace {
// Dies with the object when it is switched off early, so a later switch-on starts afresh.
Routine HideAfter(HideObject* self, float seconds) {
  co_await Seconds(seconds);
  self->Hide();
}
}  // namespace

void HideObject::Reflect(Reflector& r) { r.Field("delay", delay); }

void HideObject::OnEnable() {
  if (delay > 0)
    StartRoutine(HideAfter(this, delay));
  else
    Hide();
}

void HideObject::Hide() { gameObject()->SetActive(false); }

}  // namespace qv::game
