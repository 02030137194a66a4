/*
 * Gives combat code loose links to sound and UI. A sound goes to the manager or, failing that, to
 * the owner's source; a UI call looks its receiver up by type name each time, so a panel created
 * or removed during the battle needs no registration here.
 */
#include "game/combat/combat_links.h"

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "game/data/audio_manager.h"

namespace qv::game {

void PlayClip(const std::shared_ptr<AudioClip>& clip, GameObject* owner) {
  if (!clip) return;
  if (AudioManager* am = AudioManager::Instance()) {
    am->PlaySound(clip, owner);
    return;
  }
  // No sound manager in this scene: the owner's own source still plays it.
  if (owner)
    if (auto* source = owner->GetComponent<AudioSource>()) source->PlayOneShot(clip);
}

Component* FindComponentByTypeName(std::string_view typeName) {
  World* world = World::Current();
  if (!world) return nullptr;
  for (GameObject* go : world->objects()) {
    // Objects already marked for destruction are passed over, so a replacement can be found while
    // the old one is still listed.
    if (go->IsDestroyPending()) continue;
    for (const auto& c : go->components())
      if (!c->IsDestroyPending() && typeName == c->TypeName()) return c.get();
  }
  return nullptr;
}

namespace {
bool SendTo(std::string_view typeName, std::string_view method, const std::string& argument) {
  Component* c = FindComponentByTypeName(typeName);
  return c && c->gameObject()->SendMessage(method, argument);
}
}  // namespace

bool SendToGamePanel(std::string_view method, const std::string& argument) {
  return SendTo("GamePanel", method, argument);
}

bool SendToBattleUi(std::string_view method, const std::string& argument) {
  return SendTo("UIBattle", method, argument);
}

}  // namespace qv::game
