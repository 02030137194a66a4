#pragma once
// EffectSound: plays its clip through the sound manager whenever its object is
// switched on, so effect assets (bursts, feathers, revive) are heard with the
// player's sound switch respected, which an AudioSource playing on its own
// would ignore.

#include <memory>

#include "engine/core/component.h"

namespace qv {
class AudioClip;
}

namespace qv::game {

class EffectSound : public Component {
  QV_COMPONENT(EffectSound)

 public:
  std::shared_ptr<AudioClip> clip;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
};

}  // namespace qv::game
