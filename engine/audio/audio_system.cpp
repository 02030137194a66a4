#include "engine/audio/audio_system.h"

#include "engine/audio/audio_device.h"

namespace qv {

void AudioSystem::Advance() {
  World* world = World::Current();
  if (!world) return;
  double now = world->time.unscaledTime;
  // The first call only starts counting: the device clock is relative.
  if (last_ >= 0.0 && now > last_) AudioDevice::Update(now - last_);
  last_ = now;
}

void AudioSystem::Sync() {
  if (World* world = World::Current()) world->GetSystem<AudioSystem>().Advance();
}

}  // namespace qv
