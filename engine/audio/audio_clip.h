#pragma once
// AudioClip: a sound asset read from WAV or OGG bytes.
//
// Decode() only parses and validates the container (no sound device is
// needed, so it is safe on a loader thread and works under the null
// backend); the SDL backend converts the kept bytes into its own sample
// format on the main thread the first time the clip is prepared or played.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace qv {

/// Loaded by Resources from ".wav" or ".ogg" files ("AudioClip/shoot").
class AudioClip : public Asset {
 public:
  enum class Format { Wav, OggVorbis, OggOpus };

  /// What the container header says about the sound.
  struct Info {
    Format format = Format::Wav;
    int frequency = 0;    ///< samples per second (per channel)
    int channels = 0;     ///< 1 mono, 2 stereo...
    int64_t samples = 0;  ///< sample frames
  };

  /// Parses WAV or OGG (Vorbis or Opus) bytes. Returns null and logs an error
  /// naming the clip when the data is not a valid sound. Thread-safe.
  static std::shared_ptr<AudioClip> Decode(std::string name, std::vector<uint8_t> bytes);
  /// Reads a file and decodes it; the clip's name is the file name without
  /// folder and extension. Null and a log line when unreadable or invalid.
  static std::shared_ptr<AudioClip> LoadFile(const std::string& path);
  /// Only the header check of Decode(), for callers that keep their bytes.
  /// Returns false and sets `error` when the data is not a valid sound.
  static bool ReadInfo(const std::vector<uint8_t>& bytes, Info& info, std::string& error);

  AudioClip(std::string name, Info info, std::vector<uint8_t> bytes);

  const std::string& name() const { return name_; }
  /// Length in seconds.
  float length() const { return length_; }
  int frequency() const { return info_.frequency; }
  int channels() const { return info_.channels; }
  int64_t samples() const { return info_.samples; }
  Format format() const { return info_.format; }
  /// The encoded file as read.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  /// The backend's decoded form of this clip. Main thread only; the backend
  /// that fills it owns the meaning (generation tells which open device it
  /// was converted for, failed stops retrying a conversion that failed).
  struct Native {
    std::shared_ptr<void> data;
    uint32_t generation = 0;
    bool failed = false;
  };
  Native& native() const { return native_; }

 private:
  std::string name_;
  Info info_;
  float length_ = 0.0f;
  std::vector<uint8_t> bytes_;
  mutable Native native_;
};

}  // namespace qv
