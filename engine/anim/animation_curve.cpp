/*
 * Stores keyframes sorted by time and evaluates the value between them. Tangents are worked out
 * ahead of time, whenever the keys are set or their values rewritten, so Evaluate just finds the
 * surrounding pair and blends it. The left key of a pair decides the shape of the segment.
 */
#include "engine/anim/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace qv {

bool ParseKeyInterpolation(std::string_view name, KeyInterpolation& out) {
  if (name == "constant")
    out = KeyInterpolation::Constant;
  else if (name == "linear")
    out = KeyInterpolation::Linear;
  else if (name == "smooth")
    out = KeyInterpolation::Smooth;
  else if (name == "cubic")
    out = KeyInterpolation::Cubic;
  else
    return false;
  return true;
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // Stable, so keys sharing a time stay in the order given; the later one is then the left key of
  // the following segment.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  ComputeTangents();
}

void AnimationCurve::UnwrapAngles() {
  for (size_t i = 1; i < keys_.size(); ++i) {
    float prev = keys_[i - 1].value;
    // Compares with the already rewritten previous key, so turns accumulate: 350, 10, 30 becomes
    // 350, 370, 390.
    float d = std::remainder(keys_[i].value - prev, 360.0f);  // in [-180, 180]
    keys_[i].value = prev + d;
  }
  // Slopes depend on the values just changed.
  ComputeTangents();
}

void AnimationCurve::ComputeTangents() {
  const size_t n = keys_.size();
  auto slope = [&](size_t a, size_t b) {
    float dt = keys_[b].time - keys_[a].time;
    // Keys at the same time would divide by zero; their slope counts as flat.
    return dt > 0 ? (keys_[b].value - keys_[a].value) / dt : 0.0f;
  };
  for (size_t i = 0; i < n; ++i) {
    Keyframe& k = keys_[i];
    if (k.interpolation == KeyInterpolation::Cubic) continue;
    float left = i > 0 ? slope(i - 1, i) : 0.0f;
    float right = i + 1 < n ? slope(i, i + 1) : 0.0f;
    if (k.interpolation != KeyInterpolation::Smooth) {
      // A smooth neighbour meeting a linear key follows the straight segment.
      k.inTangent = left;
      k.outTangent = right;
      continue;
    }
    float t = 0;
    if (i > 0 && i + 1 < n) {
      float prev = keys_[i - 1].value, next = keys_[i + 1].value;
      bool extremum = (k.value >= prev && k.value >= next) || (k.value <= prev && k.value <= next);
      // Flat at a peak or valley, so the curve never overshoots its keys.
      if (!extremum) t = slope(i - 1, i + 1);
    }
    k.inTangent = k.outTangent = t;
  }
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // Finds the first key later than `time`. A time strictly between the first and last keys has a
  // key on both sides, so stepping back one is valid.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  float s = (time - a.time) / dt;
  switch (a.interpolation) {
    case KeyInterpolation::Constant: return a.value;
    case KeyInterpolation::Linear: return a.value + (b.value - a.value) * s;
    case KeyInterpolation::Smooth:
    case KeyInterpolation::Cubic: break;
  }
  // Cubic Hermite basis. Tangents are per second while s runs from 0 to 1 over the segment, hence
  // the factor dt. With flat tangents from 0 to 10, s = 0.25 gives h01 = 0.15625 and a value of
  // 1.5625.
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1;
  float h10 = s3 - 2 * s2 + s;
  float h01 = -2 * s3 + 3 * s2;
  float h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace qv
