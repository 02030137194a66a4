#pragma once
// BattleMusic: the battle scene's music, started when the scene opens: the duel keeps
// its own clip, every other mode plays the battle loop. It goes through the sound
// manager, so the music switch silences it like the menu's.

#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace qv::game {

class BattleMusic : public Component {
  QV_COMPONENT(BattleMusic)

 public:
  std::shared_ptr<AudioClip> battleMusic;
  std::shared_ptr<AudioClip> pvpMusic;

  void Reflect(Reflector& r) override;
  void Start() override;
};

}  // namespace qv::game
