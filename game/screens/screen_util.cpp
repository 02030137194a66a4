/*
 * Looks up the audio manager afresh for every click, keeping no pointer.
 */
#include "game/screens/screen_util.h"

#include "game/data/audio_manager.h"

namespace qv::game {

void PlayClickSound() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySoundClick();
}

}  // namespace qv::game
