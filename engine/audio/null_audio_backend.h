#pragma once
// NullAudioBackend: plays nothing and records what would have been heard.
//
// Used for headless runs and tests. Voices end when their clip's length has
// passed on the device clock (looping voices only when stopped), exactly as
// a sound card would let them run out.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace qv {

/// One start or stop of a voice, as recorded by the null backend.
struct AudioEvent {
  enum class Kind { Start, Stop };
  Kind kind = Kind::Start;
  std::string clip;         ///< the clip's name
  uint32_t source = 0;      ///< AudioDevice source id
  std::string sourceLabel;  ///< the source's owner, e.g. its object's name
  bool oneShot = false;
  bool loop = false;
  float volume = 1.0f;
  double time = 0.0;  ///< device clock when it happened
};

class NullAudioBackend : public AudioBackend {
 public:
  const char* Name() const override { return "null"; }

  VoiceId StartVoice(const VoiceStart& start) override;
  void StopVoice(VoiceId voice) override;
  bool IsVoiceActive(VoiceId voice) const override;
  void SetVoiceVolume(VoiceId voice, float volume) override;
  void SetMasterVolume(float volume) override { masterVolume_ = volume; }
  void SetPaused(bool paused) override { paused_ = paused; }
  void Update(double now) override;

  /// Every start and explicit stop since the last Clear(), oldest first.
  /// Voices that simply ran out are not listed as stops.
  const std::vector<AudioEvent>& Events() const { return events_; }
  void Clear() { events_.clear(); }
  /// Voices still sounding.
  size_t ActiveVoiceCount() const { return voices_.size(); }
  /// The start records of the voices still sounding, oldest first, with
  /// their current volume.
  std::vector<AudioEvent> ActiveVoices() const;
  float masterVolume() const { return masterVolume_; }
  bool paused() const { return paused_; }

 private:
  struct Voice {
    AudioEvent start;
    double end = 0.0;  // clock time it runs out (ignored when looping)
  };
  std::unordered_map<VoiceId, Voice> voices_;
  std::vector<AudioEvent> events_;
  VoiceId next_ = 1;
  double now_ = 0.0;
  float masterVolume_ = 1.0f;
  bool paused_ = false;
};

}  // namespace qv
