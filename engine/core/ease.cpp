/*
 * Computes easing curves as stateless float functions and reaches them through one table indexed
 * by the numeric value of Ease. EvaluateEase clamps the time, then calls the curve that
 * EaseFunctionOf picks; callers who take the function pointer themselves must keep t within [0,
 * 1]. EaseName and ParseEase read the same table, so its row order ties enum, name and function
 * together. Several curves return their end values outright because the formula would miss them
 * slightly.
 */
#include "engine/core/ease.h"

#include <cmath>

namespace qv {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;  // about 10% overshoot
// Each half of InOutBack is scaled to half height. The larger factor makes a half overshoot by
// about 20% of its own height, which is again about 10% of the whole.
constexpr float kBackInOut = kBack * 1.525f;
// One sine turn takes 3 units of 10t, or 0.3 of the curve; for InOutElastic it takes 4.5 units of
// 20t, or 0.225.
constexpr float kElastic = 2 * kPi / 3;
constexpr float kElasticInOut = 2 * kPi / 4.5f;

float Linear(float t) { return t; }

// kPi is only close to π, so the cosine need not be exactly 0 at t = 1; that end is pinned. At t =
// 0 the formula is exact.
float InSine(float t) { return t >= 1 ? 1 : 1 - std::cos(t * kPi / 2); }
float OutSine(float t) { return t >= 1 ? 1 : std::sin(t * kPi / 2); }
float InOutSine(float t) { return t >= 1 ? 1 : -(std::cos(kPi * t) - 1) / 2; }

float InQuad(float t) { return t * t; }
float OutQuad(float t) { return 1 - (1 - t) * (1 - t); }
float InOutQuad(float t) { return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2; }

float InCubic(float t) { return t * t * t; }
float OutCubic(float t) { return 1 - std::pow(1 - t, 3.0f); }
float InOutCubic(float t) { return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2; }

float InQuart(float t) { return t * t * t * t; }
float OutQuart(float t) { return 1 - std::pow(1 - t, 4.0f); }
float InOutQuart(float t) {
  return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
}

float InQuint(float t) { return t * t * t * t * t; }
float OutQuint(float t) { return 1 - std::pow(1 - t, 5.0f); }
// The factor 16 makes the first half end at 16 / 32 = 0.5, where the second half starts with 1 - 1
// / 2. The lower powers use 2, 4 and 8 in the same way.
float InOutQuint(float t) {
  return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
}

// The exponential curves only approach their ends, so the ends are pinned.
float InExpo(float t) { return t <= 0 ? 0 : (t >= 1 ? 1 : std::exp2(10 * t - 10)); }
float OutExpo(float t) { return t <= 0 ? 0 : (t >= 1 ? 1 : 1 - std::exp2(-10 * t)); }
float InOutExpo(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
}

// Needs t within [0, 1]: at 1.1 the root would be taken of 1 - 1.21, which gives NaN.
float InCirc(float t) { return 1 - std::sqrt(1 - t * t); }
float OutCirc(float t) { return std::sqrt(1 - (t - 1) * (t - 1)); }
float InOutCirc(float t) {
  return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                  : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
}

// Dips below zero first: at t = 0.5 it is about 0.338 - 0.425 = -0.088.
float InBack(float t) { return t >= 1 ? 1 : (kBack + 1) * t * t * t - kBack * t * t; }
float OutBack(float t) {
  if (t <= 0) return 0;  // 1 − 2.70158 + 1.70158 is not 0 in floats
  if (t >= 1) return 1;
  float u = t - 1;
  return 1 + (kBack + 1) * u * u * u + kBack * u * u;
}
float InOutBack(float t) {
  if (t >= 1) return 1;
  if (t < 0.5f) return (4 * t * t * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2;
  // u runs from -1 to 0 over the second half; at -1 the result is (-1 + 2) / 2 = 0.5, which joins
  // the first half.
  float u = 2 * t - 2;
  return (u * u * ((kBackInOut + 1) * u + kBackInOut) + 2) / 2;
}

float InElastic(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // At t = 1 the angle is -0.75 * 2π / 3 = -π/2, so the wave peaks just as the envelope reaches 1.
  // At t = 0 the envelope is still 2^-10, hence the pinned start.
  return -std::exp2(10 * t - 10) * std::sin((t * 10 - 10.75f) * kElastic);
}
float OutElastic(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return std::exp2(-10 * t) * std::sin((t * 10 - 0.75f) * kElastic) + 1;
}
float InOutElastic(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // At t = 0.5 the angle is -1.125 * 2π / 4.5 = -π/2, so s is -1 and both halves give 0.5.
  float s = std::sin((20 * t - 11.125f) * kElasticInOut);
  return t < 0.5f ? -(std::exp2(20 * t - 10) * s) / 2 : (std::exp2(-20 * t + 10) * s) / 2 + 1;
}

float OutBounce(float t) {
  // n is d squared, so the first arc reaches 1 at t = 1 / d. Each later arc is the same parabola
  // moved to its own centre and raised to touch 1 at its edges: the second spans 0.5 / d either
  // side, giving 0.25 + 0.75.
  constexpr float n = 7.5625f, d = 2.75f;
  if (t >= 1) return 1;  // the last arc's formula misses 1 by a rounding error
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}
float InBounce(float t) { return 1 - OutBounce(1 - t); }
// Squeezes a mirrored and a plain bounce into half the time and height each: at t = 0.25 it is (1
// - OutBounce(0.5)) / 2, about 0.117.
float InOutBounce(float t) {
  return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
}

struct Entry {
  const char* name;
  EaseFunction fn;
};

// In the order of the enum.
constexpr Entry kTable[] = {
    {"Linear", Linear},           {"InSine", InSine},
    {"OutSine", OutSine},         {"InOutSine", InOutSine},
    {"InQuad", InQuad},           {"OutQuad", OutQuad},
    {"InOutQuad", InOutQuad},     {"InCubic", InCubic},
    {"OutCubic", OutCubic},       {"InOutCubic", InOutCubic},
    {"InQuart", InQuart},         {"OutQuart", OutQuart},
    {"InOutQuart", InOutQuart},   {"InQuint", InQuint},
    {"OutQuint", OutQuint},       {"InOutQuint", InOutQuint},
    {"InExpo", InExpo},           {"OutExpo", OutExpo},
    {"InOutExpo", InOutExpo},     {"InCirc", InCirc},
    {"OutCirc", OutCirc},         {"InOutCirc", InOutCirc},
    {"InBack", InBack},           {"OutBack", OutBack},
    {"InOutBack", InOutBack},     {"InElastic", InElastic},
    {"OutElastic", OutElastic},   {"InOutElastic", InOutElastic},
    {"InBounce", InBounce},       {"OutBounce", OutBounce},
    {"InOutBounce", InOutBounce},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == size_t(kEaseCount));

}  // namespace

EaseFunction EaseFunctionOf(Ease ease) {
  int i = int(ease);
  // Ease is unsigned underneath, so only the upper bound needs a check.
  return i < kEaseCount ? kTable[i].fn : Linear;
}

float EvaluateEase(Ease ease, float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return EaseFunctionOf(ease)(t);
}

const char* EaseName(Ease ease) {
  int i = int(ease);
  return i < kEaseCount ? kTable[i].name : "?";
}

std::optional<Ease> ParseEase(std::string_view name) {
  // The row number is the enum value, so "InSine" in row 1 gives Ease(1).
  for (int i = 0; i < kEaseCount; ++i)
    if (name == kTable[i].name) return Ease(i);
  return std::nullopt;
}

}  // namespace qv
