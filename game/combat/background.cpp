/*
 * Switches the scene to the one background that matches the battle mode. The mode is read from the
 * user data once, in Start, so a later change of mode does not swap the picture.
 */
#include "game/combat/background.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "game/data/user_data.h"

namespace qv::game {

QV_REGISTER_COMPONENT(Background)

void Background::Reflect(Reflector& r) {
  r.Field("gameBackground_Level", gameBackground_Level);
  r.Field("gameBackground_Hunter", gameBackground_Hunter);
  r.Field("gameBackground_Apple", gameBackground_Apple);
  r.Field("gameBackground_PVP", gameBackground_PVP);
  r.Field("gameBackground_Endless", gameBackground_Endless);
}

void Background::Start() {
  Handle<GameObject>* all[] = {&gameBackground_Level, &gameBackground_Hunter, &gameBackground_Apple,
                               &gameBackground_PVP, &gameBackground_Endless};
  // Turning them all off first makes the result independent of which ones the scene left active;
  // handles that lead to no object are skipped.
  for (auto* h : all)
    if (GameObject* go = h->Get()) go->SetActive(false);
  // Stays null for a mode value outside the five cases, which leaves the backgrounds off.
  Handle<GameObject>* shown = nullptr;
  switch (UserData::Instance().mode) {
    case BattleMode::LEVEL: shown = &gameBackground_Level; break;
    case BattleMode::HUNTER: shown = &gameBackground_Hunter; break;
    case BattleMode::APPLE: shown = &gameBackground_Apple; break;
    case BattleMode::PVP: shown = &gameBackground_PVP; break;
    case BattleMode::ENDLESS: shown = &gameBackground_Endless; break;
  }
  if (shown)
    if (GameObject* go = shown->Get()) go->SetActive(true);
}

}  // namespace qv::game
