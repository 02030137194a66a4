#pragma once
// Engine randomness: one seedable stream (std::mt19937_64) shared by the whole game, so a
// seed replays a headless run exactly. The mapping from raw bits to ranges is our own, not
// std::uniform_*_distribution, whose output differs between standard library versions.
//
// Degenerate ranges (b == a, or b < a) return a and consume no draw.
// Safe from any thread (one lock), though only a single thread keeps runs reproducible.

#include <cstdint>

namespace qv {

class Random {
 public:
  /// Restarts the stream; the same seed gives the same sequence of every call below.
  static void Seed(uint64_t seed);

  /// Uniform in [0, 1], both ends included (24 bits of resolution).
  static float Value();

  /// Uniform float in [a, b], both ends included.
  static float Range(float a, float b);

  /// Uniform integer in [a, b): b itself is never drawn.
  static int RangeIntExclusive(int a, int b);

  /// Uniform integer in [a, b]: both ends can be drawn.
  static int RangeIntInclusive(int a, int b);

  /// The next raw 64-bit output of the stream.
  static uint64_t Next();
};

}  // namespace qv
