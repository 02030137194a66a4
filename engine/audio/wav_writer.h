#pragma once
// WavWriter: float samples to a 16-bit PCM WAV file.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class WavWriter {
 public:
  /// WAV bytes of `samples` (-1..1, clipped; interleaved when channels > 1).
  static std::vector<uint8_t> Encode(const std::vector<float>& samples, int sampleRate,
                                     int channels = 1);
  /// Writes Encode()'s bytes to `path`; false and a log line on failure.
  static bool Write(const std::string& path, const std::vector<float>& samples, int sampleRate,
                    int channels = 1);
};

}  // namespace qv
