#pragma once
// SfxSynth: renders short sound effects from parameters.
//
// A sound is a few layers summed: each an oscillator (or noise, or a plucked
// string) with a pitch glide, an optional filter sweep and an envelope. The
// mix is cleaned of DC, softly saturated if asked, normalised to a peak and
// faded out at its end, so every render is click-free and at a known level.
// Rendering is deterministic for a given seed.

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum class SfxWave { Sine, Triangle, Square, Saw, Noise, Pluck };
enum class SfxFilter { None, LowPass, HighPass, BandPass };

struct SfxLayer {
  SfxWave wave = SfxWave::Sine;
  float gain = 1.0f;
  // Envelope, seconds: silent for `delay`, linear rise over `attack`, full
  // level for `hold`, then an exponential fall reaching -60 dB after `decay`.
  float delay = 0.0f;
  float attack = 0.002f;
  float hold = 0.0f;
  float decay = 0.25f;
  // Pitch in Hz, gliding exponentially from start to end over `slide` seconds.
  float freqStart = 440.0f;
  float freqEnd = 440.0f;
  float slide = 0.1f;
  // Arpeggio: from `jumpTime` seconds on (when > 0) the pitch is times `jumpRatio`.
  float jumpTime = 0.0f;
  float jumpRatio = 1.0f;
  // Periodic and random pitch movement, in semitones.
  float vibratoRate = 0.0f;
  float vibratoDepth = 0.0f;
  float jitter = 0.0f;
  float duty = 0.5f;        ///< Square: fraction of the period spent high
  float brightness = 0.5f;  ///< Pluck: 0 dull, 1 bright and long-ringing
  SfxFilter filter = SfxFilter::None;
  // Filter cutoff (or band centre) in Hz, gliding over `cutoffSlide` seconds.
  float cutoffStart = 2000.0f;
  float cutoffEnd = 2000.0f;
  float cutoffSlide = 0.1f;
  float resonance = 0.707f;  ///< filter Q
};

struct SfxParams {
  std::string name;
  float duration = 0.5f;  ///< seconds rendered
  float peak = 0.8f;      ///< peak level of the result, 0..1
  float drive = 1.0f;     ///< above 1: soft saturation, warmer and grittier
  uint32_t seed = 1;
  std::vector<SfxLayer> layers;
};

class SfxSynth {
 public:
  static constexpr int kDefaultRate = 44100;
  /// Mono samples in -peak..peak.
  static std::vector<float> Render(const SfxParams& params, int sampleRate = kDefaultRate);
};

const char* ToString(SfxWave wave);
const char* ToString(SfxFilter filter);
/// Parse a name written by ToString; false when it names nothing.
bool FromString(const std::string& text, SfxWave& wave);
bool FromString(const std::string& text, SfxFilter& filter);

}  // namespace qv
