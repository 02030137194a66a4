#pragma once
// AudioManager: sound effects from a small pool of sources, music on one source,
// and the two mute switches the menu's sound toggle sets ("SoundMute", "MusicMute";
// 1 = muted). The sources and the click sound are set in the splash scene.

#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::game {

class AudioManager : public Component {
  QV_COMPONENT(AudioManager)

 public:
  /// The live instance (null before the splash scene made it).
  static AudioManager* Instance();

  std::vector<Handle<AudioSource>> SoundSourceList;
  Handle<AudioSource> DefaultMusicSource;
  std::shared_ptr<AudioClip> click;

  bool SoundMute() const { return soundMute_; }
  bool MusicMute() const { return musicMute_; }
  /// Set the switch and store it (1 or 0); committed with the next save of the store.
  void SetSoundMute(bool mute);
  void SetMusicMute(bool mute);
  /// The player's volumes, 0…1: music on the music sources, sound on every effect.
  void SetMusicVolume(float volume);
  void SetSoundVolume(float volume);
  float musicVolume() const { return musicVolume_; }
  float soundVolume() const { return soundVolume_; }

  /// Plays `clip` once over whatever the chosen source plays: the owner's own source
  /// (nothing when it has none), else UnusedSoundSource(). Nothing while muted.
  void PlaySound(const std::shared_ptr<AudioClip>& clip, GameObject* owner = nullptr);
  /// The click of most buttons.
  void PlaySoundClick();
  /// Loops `clip` from its start on the owner's source or DefaultMusicSource; with
  /// music muted, stops that source instead.
  void PlayMusic(const std::shared_ptr<AudioClip>& clip, GameObject* owner = nullptr);
  bool IsPlayingMusic(const std::shared_ptr<AudioClip>& clip) const;
  /// The first pool source not playing, or the first of the pool when all are busy.
  AudioSource* UnusedSoundSource() const;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void OnDestroy() override;

 private:
  bool soundMute_ = false;
  bool musicMute_ = false;
  float musicVolume_ = 1.0f;
  float soundVolume_ = 1.0f;
  Handle<AudioSource> musicPlaying_;  // the source PlayMusic last started
};

}  // namespace qv::game
