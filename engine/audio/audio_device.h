#pragma once
// AudioDevice: the process-wide sound output and its sources.
//
//   AudioDevice::Init();                        // real device, or null if none opens
//   AudioDevice::Init(AudioDevice::Backend::Null);  // headless: record only
//
// A source is what an AudioSource component plays through: one main clip
// (Play/Stop, optionally looping: music goes this way too) and any number of
// overlapping one-shots. The device keeps its own clock in unscaled seconds,
// advanced by Update() and stopped while paused, so a non-looping clip stops
// counting as playing once its length has passed on it.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/audio_backend.h"

namespace qv {

class AudioClip;
class NullAudioBackend;

class AudioDevice {
 public:
  enum class Backend {
    Auto,  ///< SDL_mixer if a sound device opens, else the null backend
    Sdl,   ///< SDL_mixer; still falls back to null (with an error) when no device opens
    Null,  ///< plays nothing, records what was played
  };

  /// Opens the output (closing any open one first). Returns the backend in
  /// use, which is Null when no device could be opened.
  static Backend Init(Backend backend = Backend::Auto);
  /// Stops every voice and closes the output. Sources stay, silent.
  static void Shutdown();
  static bool IsInitialized();
  /// The backend in use; Auto before Init.
  static Backend Active();
  /// The null backend's record when it is the one in use, else null.
  static NullAudioBackend* Recorder();

  /// Once per frame with the unscaled frame time.
  static void Update(double unscaledDeltaTime);
  /// Seconds of unpaused time since Init.
  static double Clock();

  /// A new silent source; `label` names its owner in records and logs.
  static uint32_t CreateSource(std::string label = {});
  /// Stops everything the source plays and forgets it.
  static void DestroySource(uint32_t source);

  /// Starts `clip` as the source's main clip, replacing what it played.
  /// False when nothing could be started.
  static bool Play(uint32_t source, const std::shared_ptr<AudioClip>& clip, bool loop);
  /// Plays `clip` once over whatever the source already plays, at
  /// `volumeScale` times the source volume.
  static bool PlayOneShot(uint32_t source, const std::shared_ptr<AudioClip>& clip,
                          float volumeScale = 1.0f);
  /// Stops the main clip and the one-shots of the source.
  static void Stop(uint32_t source);
  /// True while the main clip sounds: looping, or less than its length since
  /// it started, and not cut off by the backend. One-shots do not count.
  static bool IsPlaying(uint32_t source);
  /// Number of voices (main and one-shots) the source still has sounding.
  static int VoiceCount(uint32_t source);
  /// Volume 0..1 of everything the source plays; mute silences it but lets
  /// the clips run on.
  static void SetSourceVolume(uint32_t source, float volume, bool mute);

  /// Converts a clip for the device ahead of its first play (main thread).
  static bool Prepare(const AudioClip& clip);

  /// Listener: overall volume 0..1 and pause of all sound (and of the clock).
  static void SetMasterVolume(float volume);
  static float MasterVolume();
  static void SetPaused(bool paused);
  static bool Paused();
};

}  // namespace qv
