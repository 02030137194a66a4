/*
 * Sends one-shot effects and looping music to audio sources, subject to two mute flags and two
 * volumes. Awake claims the single instance, loads the stored mutes and lets the comfort settings
 * push the volumes in; later play calls read that state. Effects take their volume per shot, while
 * music volume is written onto the sources themselves.
 */
#include "game/data/audio_manager.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/prefs.h"
#include "game/data/comfort.h"
#include "game/data/language.h"
#include "engine/core/registry.h"

namespace qv::game {
namespace {
AudioManager* gInstance = nullptr;
}

QV_REGISTER_COMPONENT(AudioManager)

AudioManager* AudioManager::Instance() { return gInstance; }

void AudioManager::Reflect(Reflector& r) {
  r.Field("SoundSourceList", SoundSourceList);
  r.Field("DefaultMusicSource", DefaultMusicSource);
  r.Field("click", click);
}

void AudioManager::Awake() {
  // A second copy destroys its own object and leaves the live instance and its settings untouched.
  if (gInstance && gInstance != this) {
    Destroy(gameObject());
    return;
  }
  // Must precede Comfort::Apply, which reaches this object through Instance() and skips the
  // volumes when that is null.
  gInstance = this;
  soundMute_ = Prefs::GetInt("SoundMute", 0) == 1;
  musicMute_ = Prefs::GetInt("MusicMute", 0) == 1;
  Comfort::Apply();
  Language::Apply();
}

void AudioManager::SetMusicVolume(float volume) {
  musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
  // Music may be looping on an owner's source, so the last one started is updated along with the
  // default.
  for (AudioSource* s : {DefaultMusicSource.Get(), musicPlaying_.Get()})
    if (s) s->volume = musicVolume_;
}

void AudioManager::SetSoundVolume(float volume) { soundVolume_ = std::clamp(volume, 0.0f, 1.0f); }

void AudioManager::OnDestroy() {
  // A duplicate destroyed by Awake also ends up here and must not clear the live instance.
  if (gInstance == this) gInstance = nullptr;
}

void AudioManager::SetSoundMute(bool mute) {
  soundMute_ = mute;
  Prefs::SetInt("SoundMute", mute ? 1 : 0);
}

void AudioManager::SetMusicMute(bool mute) {
  // Only the flag changes; music already playing goes on until PlayMusic is next called for its
  // source.
  musicMute_ = mute;
  Prefs::SetInt("MusicMute", mute ? 1 : 0);
}

AudioSource* AudioManager::UnusedSoundSource() const {
  AudioSource* first = nullptr;
  for (const auto& h : SoundSourceList) {
    AudioSource* s = h.Get();
    if (!s) continue;
    if (!first) first = s;
    if (!s->isPlaying()) return s;
  }
  return first;
}

void AudioManager::PlaySound(const std::shared_ptr<AudioClip>& clip, GameObject* owner) {
  if (soundMute_ || !clip) return;
  AudioSource* source = owner ? owner->GetComponent<AudioSource>() : UnusedSoundSource();
  if (source) source->PlayOneShot(clip, soundVolume_);
}

void AudioManager::PlaySoundClick() { PlaySound(click, nullptr); }

void AudioManager::PlayMusic(const std::shared_ptr<AudioClip>& clip, GameObject* owner) {
  AudioSource* source = owner ? owner->GetComponent<AudioSource>() : DefaultMusicSource.Get();
  if (!source) return;
  if (musicMute_) {
    source->Stop();
    return;
  }
  source->clip = clip;
  source->loop = true;
  source->volume = musicVolume_;
  musicPlaying_ = source;
  source->Play();
}

bool AudioManager::IsPlayingMusic(const std::shared_ptr<AudioClip>& clip) const {
  AudioSource* source = DefaultMusicSource.Get();
  // Looks at the default source only, so a clip looping on an owner's source gives false.
  return source && source->clip == clip && source->isPlaying();
}

}  // namespace qv::game
