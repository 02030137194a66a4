#include "game/combat/effect_sound.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "game/combat/combat_links.h"

namespace qv::game {

QV_REGISTER_COMPONENT(EffectSound)

void EffectSound::Reflect(Reflector& r) { r.Field("clip", clip); }

void EffectSound::OnEnable() {
  // Its own source when it has one (heard where it happens), else the manager's pool.
  PlayClip(clip, GetComponent<AudioSource>() ? gameObject() : nullptr);
}

}  // namespace qv::game
