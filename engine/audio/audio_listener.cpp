#include "engine/audio/audio_listener.h"

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/registry.h"

namespace qv {

QV_REGISTER_COMPONENT(AudioListener)

float AudioListener::volume() { return AudioDevice::MasterVolume(); }
void AudioListener::SetVolume(float value) { AudioDevice::SetMasterVolume(value); }
bool AudioListener::pause() { return AudioDevice::Paused(); }

void AudioListener::SetPause(bool value) {
  // Count the time up to the pause before the clock stops.
  AudioSystem::Sync();
  AudioDevice::SetPaused(value);
}

}  // namespace qv
