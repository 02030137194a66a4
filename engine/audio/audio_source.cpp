/*
 * Passes a component's clips, volume and mute on to a device source that is created on first need,
 * with source_ at 0 until then. A play call first syncs the device clock, then pushes the volume,
 * then starts the clip, so the new voice begins at the current time and level.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace qv {

QV_REGISTER_COMPONENT(AudioSource)

AudioSource::~AudioSource() {
  if (source_) AudioDevice::DestroySource(source_);
}

void AudioSource::Reflect(Reflector& r) {
  r.Field("clip", clip);
  r.Field("loop", loop);
  r.Field("playOnAwake", playOnAwake);
  r.Field("volume", volume);
  r.Field("mute", mute);
}

uint32_t AudioSource::Source() {
  if (!source_) {
    source_ = AudioDevice::CreateSource(gameObject() ? gameObject()->name : std::string());
    // These match the level a new source is taken to have, so a volume of 0.5 differs from 1 and
    // gets sent, while full volume needs no call.
    appliedVolume_ = 1.0f;
    appliedMute_ = false;
  }
  return source_;
}

void AudioSource::ApplyVolume() {
  if (volume == appliedVolume_ && mute == appliedMute_) return;
  AudioDevice::SetSourceVolume(Source(), volume, mute);
  appliedVolume_ = volume;
  appliedMute_ = mute;
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    QV_LOG_WARN("cannot play a disabled AudioSource on '" << name() << "'");
    return;
  }
  AudioSystem::Sync();
  ApplyVolume();
  if (!clip) {
    QV_LOG_DEBUG("AudioSource on '" << name() << "' has no clip to play");
    // Playing with no clip still silences whatever the source played before.
    AudioDevice::Stop(Source());
    return;
  }
  AudioDevice::Play(Source(), clip, loop);
}

void AudioSource::Stop() {
  if (source_) AudioDevice::Stop(source_);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!isActiveAndEnabled()) {
    QV_LOG_WARN("cannot play a disabled AudioSource on '" << name() << "'");
    return;
  }
  AudioSystem::Sync();
  ApplyVolume();
  AudioDevice::PlayOneShot(Source(), oneShot, volumeScale);
}

bool AudioSource::isPlaying() const {
  if (!source_) return false;
  AudioSystem::Sync();
  return AudioDevice::IsPlaying(source_);
}

void AudioSource::OnEnable() {
  AudioSystem::Sync();  // the clock runs from the first source on
  if (playOnAwake && clip) Play();
}

void AudioSource::Update() {
  if (source_) ApplyVolume();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  if (source_) AudioDevice::DestroySource(source_);
  // Cleared so that the destructor does not destroy the same source twice.
  source_ = 0;
}

}  // namespace qv
