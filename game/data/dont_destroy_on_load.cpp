/*
 * Carries the object it sits on across scene loads, from its Awake on.
 */
#include "game/data/dont_destroy_on_load.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace qv::game {

QV_REGISTER_COMPONENT(DontDestroyOnLoad)

void DontDestroyOnLoad::Awake() { qv::DontDestroyOnLoad(gameObject()); }

}  // namespace qv::game
