#pragma once
// AudioBackend: what the audio device asks of a sound output.
//
// The device (AudioDevice) owns sources, their clips and the clock; a backend
// only starts and stops voices. A voice is one playing clip: a source's main
// clip or one of its overlapping one-shots.

#include <cstdint>
#include <string>

namespace qv {

class AudioClip;

/// A playing clip on a backend; kNoVoice when nothing could be started.
using VoiceId = int64_t;
inline constexpr VoiceId kNoVoice = -1;

/// Everything a backend needs (or records) to start a voice.
struct VoiceStart {
  const AudioClip* clip = nullptr;
  uint32_t source = 0;      ///< the AudioDevice source id
  std::string sourceLabel;  ///< who owns the source (its object's name), for records
  bool oneShot = false;
  bool loop = false;
  float volume = 1.0f;  ///< 0..1, already includes source volume and mute
  double time = 0.0;    ///< device clock (unscaled seconds, stopped while paused)
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  /// "sdl" or "null".
  virtual const char* Name() const = 0;

  /// Gets the clip ready to play at once (converts it for the device); false
  /// when the clip cannot be played on this backend.
  virtual bool Prepare(const AudioClip&) { return true; }

  /// Starts a voice; kNoVoice when the clip cannot be played.
  virtual VoiceId StartVoice(const VoiceStart& start) = 0;
  virtual void StopVoice(VoiceId voice) = 0;
  /// True while the voice is still sounding (a paused voice counts).
  virtual bool IsVoiceActive(VoiceId voice) const = 0;
  virtual void SetVoiceVolume(VoiceId voice, float volume) = 0;

  /// Listener controls: overall volume 0..1 and pause of every voice.
  virtual void SetMasterVolume(float volume) = 0;
  virtual void SetPaused(bool paused) = 0;

  /// Called once per frame with the device clock.
  virtual void Update(double now) = 0;
};

}  // namespace qv
