#pragma once
// Easing curves for tweens: a table of plain functions of normalised time.
//
// Every curve maps 0 to 0 and 1 to 1 exactly, so a tween that reaches its
// end lands on its end value. Back and Elastic overshoot in between.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

/// The usual easing families (see easings.net); In eases start slowly, Out
/// ones end slowly, InOut do both. Out(t) = 1 − In(1 − t) for every family.
enum class Ease : uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

/// Number of entries in Ease (they are numbered 0..kEaseCount-1).
inline constexpr int kEaseCount = int(Ease::InOutBounce) + 1;

using EaseFunction = float (*)(float t);

/// The curve's function, defined on [0, 1]; Linear for an out-of-range value.
EaseFunction EaseFunctionOf(Ease ease);

/// Eased progress for t in [0, 1]; t outside is clamped.
float EvaluateEase(Ease ease, float t);

/// "OutBounce" etc.; "?" for an out-of-range value.
const char* EaseName(Ease ease);
/// The ease of that name (exact spelling), nullopt when unknown.
std::optional<Ease> ParseEase(std::string_view name);

}  // namespace qv
