/*
 * Runs the login step when the component starts, or again on the "Ahthorizing" message, with a
 * click sound if an audio manager exists.
 */
#include "game/net/ui_login.h"

#include "engine/core/registry.h"
#include "game/data/audio_manager.h"
#include "game/net/utility.h"

namespace qv::game {

QV_REGISTER_COMPONENT(UILogin)

void UILogin::RegisterMessages(MessageTable<UILogin>& m) {
  m.Add("Ahthorizing", &UILogin::Ahthorizing);
}

void UILogin::Start() { Ahthorizing(); }

void UILogin::Ahthorizing() {
  StartRoutine(Utility::PostLoginService());
  if (auto* audio = AudioManager::Instance()) audio->PlaySoundClick();
}

}  // namespace qv::game
