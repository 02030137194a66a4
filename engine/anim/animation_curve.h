#pragma once
// AnimationCurve: keyframed float values over time.

#include <string_view>
#include <vector>

namespace qv {

/// How a segment is shaped from its left key to the next.
enum class KeyInterpolation {
  Constant,  ///< holds the left key's value (a step at the next key)
  Linear,
  Smooth,  ///< Hermite with automatic tangents, flat at extremes (no overshoot)
  Cubic,   ///< Hermite with the tangents written on the keys
};

/// Parses "constant", "linear", "smooth" or "cubic"; false on anything else.
bool ParseKeyInterpolation(std::string_view name, KeyInterpolation& out);

struct Keyframe {
  float time = 0;
  float value = 0;
  /// Slopes (value per second) either side of the key; used by Cubic, filled in for the others.
  float inTangent = 0;
  float outTangent = 0;
  KeyInterpolation interpolation = KeyInterpolation::Linear;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  /// Keys are sorted by time; tangents of non-Cubic keys are computed.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  /// Value at `time`; before the first key the first value, after the last the last.
  float Evaluate(float time) const;

  const std::vector<Keyframe>& keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }
  float length() const { return keys_.empty() ? 0.0f : keys_.back().time; }

  /// Rewrites key values so that each is within 180 of the previous one, so an
  /// angle keyed 350 then 10 turns 20 degrees through 0, not 340 backwards.
  void UnwrapAngles();

 private:
  void ComputeTangents();
  std::vector<Keyframe> keys_;
};

}  // namespace qv
