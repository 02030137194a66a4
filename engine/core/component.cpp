/*
 * Implements the parts of Component that need the full object, world and routine types. Lookups go
 * through the owning object, and routines are handed to its world with this component as their
 * owner.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"

namespace qv {

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }
World* Component::world() const { return gameObject_ ? gameObject_->world() : nullptr; }
// Needs an owning object, as does CompareTag.
const std::string& Component::name() const { return gameObject_->name; }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // In these states only the flag changes and no callback fires.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || !awoken_ || destroyPending_) return;
  if (value && !enableCalled_) {
    // Set before the callback, so a SetEnabled(false) made inside OnEnable still delivers its
    // OnDisable.
    enableCalled_ = true;
    OnEnable();
    if (World* w = world()) w->QueueStart(this);
  } else if (!value && enableCalled_) {
    enableCalled_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartRoutine(Routine routine) {
  World* w = world();
  if (!w) return {};
  return RoutineHandle(w->routines().Start(this, std::move(routine)));
}

void Component::StopRoutine(const RoutineHandle& routine) {
  if (World* w = world()) w->routines().Stop(routine.id());
}

void Component::StopAllRoutines() {
  if (World* w = world()) w->routines().StopAll(this);
}

}  // namespace qv
