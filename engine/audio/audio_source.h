#pragma once
// AudioSource: plays clips from a game object.
//
// One main clip (Play/Stop, optionally looping) and any number of
// overlapping PlayOneShot clips. isPlaying() is about the main clip: it
// turns false once a non-looping clip's length has passed in unscaled time
// (or the sound device finished it). Changes to volume and mute apply to
// the sounds already playing, from the next play call or frame.

#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace qv {

class AudioSource : public Component {
  QV_COMPONENT(AudioSource)

 public:
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool playOnAwake = true;  ///< starts `clip` whenever the source is enabled
  float volume = 1.0f;      ///< 0..1
  bool mute = false;        ///< silent, but clips run on as if heard

  /// Starts `clip` from its beginning (restarting it if it was playing).
  void Play();
  /// Stops the main clip and the one-shots.
  void Stop();
  /// Plays `clip` once over whatever already plays, at volumeScale × volume.
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);
  bool isPlaying() const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  uint32_t Source();
  void ApplyVolume();

  uint32_t source_ = 0;
  float appliedVolume_ = 1.0f;
  bool appliedMute_ = false;
};

}  // namespace qv
