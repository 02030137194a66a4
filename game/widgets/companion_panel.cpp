/*
 * Mirrors this object's active state onto the companion through the enable and disable callbacks.
 */
#include "game/widgets/companion_panel.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace qv::game {

QV_REGISTER_COMPONENT(CompanionPanel)

void CompanionPanel::Reflect(Reflector& r) { r.Field("companion", companion); }

void CompanionPanel::OnEnable() {
  if (GameObject* go = companion.Get()) go->SetActive(true);
}

void CompanionPanel::OnDisable() {
  // Disabling can be part of a teardown, so a companion already awaiting destruction is left
  // alone.
  if (GameObject* go = companion.Get(); go && !go->IsDestroyPending()) go->SetActive(false);
}

}  // namespace qv::game
