#include "game/battle/battle_music.h"

#include "engine/core/registry.h"
#include "game/data/audio_manager.h"
#include "game/data/battle_mode.h"
#include "game/data/user_data.h"

namespace qv::game {

QV_REGISTER_COMPONENT(BattleMusic)

void BattleMusic::Reflect(Reflector& r) {
  r.Field("battleMusic", battleMusic);
  r.Field("pvpMusic", pvpMusic);
}

void BattleMusic::Start() {
  AudioManager* audio = AudioManager::Instance();
  if (!audio) return;
  const auto& clip = UserData::Instance().mode == BattleMode::PVP ? pvpMusic : battleMusic;
  // A replay of the scene keeps the loop going rather than restarting it.
  if (!audio->IsPlayingMusic(clip)) audio->PlayMusic(clip);
}

}  // namespace qv::game
