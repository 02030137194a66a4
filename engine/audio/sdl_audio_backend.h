#pragma once
// SdlAudioBackend: voices on SDL_mixer channels.
//
// Every voice, looping music included, is a chunk on one channel of a fixed
// pool, so one-shots overlap freely. A channel is reused once it finishes;
// each channel remembers which voice it was last given, so a stale voice id
// never controls the newer sound on its old channel.

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace qv {

class SdlAudioBackend : public AudioBackend {
 public:
  /// Opens the default sound device; null (and a log line) when none opens.
  static std::unique_ptr<SdlAudioBackend> Open(int channelCount = 32);
  ~SdlAudioBackend() override;

  const char* Name() const override { return "sdl"; }

  VoiceId StartVoice(const VoiceStart& start) override;
  void StopVoice(VoiceId voice) override;
  bool IsVoiceActive(VoiceId voice) const override;
  void SetVoiceVolume(VoiceId voice, float volume) override;
  void SetMasterVolume(float volume) override;
  void SetPaused(bool paused) override;
  void Update(double now) override;

  /// Converts the clip to the device's format now (main thread) so that its
  /// first play does not pay for it. False when SDL_mixer cannot read it.
  bool Prepare(const AudioClip& clip) override;

 private:
  SdlAudioBackend(int channelCount, uint32_t generation);
  int ChannelOf(VoiceId voice) const;
  int StealChannel();

  struct Channel {
    VoiceId voice = kNoVoice;
    bool oneShot = false;
  };
  std::vector<Channel> channels_;
  std::unordered_map<VoiceId, int> voiceChannel_;
  VoiceId next_ = 1;
  uint32_t generation_;  // which opening of the device converted chunks belong to
  bool paused_ = false;
};

}  // namespace qv
