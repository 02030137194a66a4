/*
 * Checks the curve arithmetic on its own, with no world or files: values between and beyond the
 * keys, the slope of smooth keys, and the unwrapping of angles. Curves are built from short key
 * lists and read back through Evaluate or keys(). The left key of a segment decides how that
 * segment is interpolated.
 */
#include <gtest/gtest.h>

#include "engine/anim/animation_curve.h"

namespace qv {
namespace {

// The interpolation comes third here, ahead of the tangents, but last in Keyframe itself.
Keyframe K(float t, float v, KeyInterpolation i = KeyInterpolation::Linear, float in = 0,
           float out = 0) {
  return {t, v, in, out, i};
}

TEST(AnimationCurveTest, EvaluatesEachInterpolation) {
  using I = KeyInterpolation;
  // Smooth end keys have zero slope, so a quarter of the way from 0 to 10 gives 10 * (3 * 0.0625 -
  // 2 * 0.015625) = 1.5625. In the last case the linear key must arrive with the segment's slope
  // of 1; using its stored tangent of 0 would give 0.363 instead of 0.3.
  struct Case {
    const char* what;
    std::vector<Keyframe> keys;
    float time;
    float expected;
  } cases[] = {
      {"linear inside", {K(0, 0), K(1, 10)}, 0.25f, 2.5f},
      {"before the first key", {K(0.5f, 4), K(1, 10)}, 0.0f, 4.0f},
      {"after the last key", {K(0, 0), K(1, 10)}, 3.0f, 10.0f},
      {"keys given out of order", {K(1, 10), K(0, 0)}, 0.5f, 5.0f},
      {"constant holds the left key",
       {K(0, 0, I::Constant), K(0.5f, 1, I::Constant), K(1, 2)},
       0.49f,
       0.0f},
      {"constant steps at the key",
       {K(0, 0, I::Constant), K(0.5f, 1, I::Constant), K(1, 2)},
       0.5f,
       1.0f},
      {"constant before the last key",
       {K(0, 0, I::Constant), K(0.5f, 1, I::Constant), K(1, 2)},
       0.99f,
       1.0f},
      {"smooth two keys ease in and out",
       {K(0, 0, I::Smooth), K(1, 10, I::Smooth)},
       0.25f,
       1.5625f},
      {"smooth middle", {K(0, 0, I::Smooth), K(1, 10, I::Smooth)}, 0.5f, 5.0f},
      {"cubic with the line's tangents",
       {K(0, 0, I::Cubic, 0, 1), K(1, 1, I::Cubic, 1, 0)},
       0.3f,
       0.3f},
      {"cubic into a linear key", {K(0, 0, I::Cubic, 0, 1), K(1, 1)}, 0.3f, 0.3f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(AnimationCurve(c.keys).Evaluate(c.time), c.expected, 1e-5f) << c.what;
}

TEST(AnimationCurveTest, SmoothKeepsItsSlopeThroughAMiddleKey) {
  using I = KeyInterpolation;
  AnimationCurve c({K(0, 0, I::Smooth), K(1, 1, I::Smooth), K(3, 3, I::Smooth)});
  // The slope is measured separately on each side of the middle key. The three keys lie on one
  // line despite their uneven spacing, so both sides must give 1.
  const float h = 1e-3f;
  float left = (c.Evaluate(1) - c.Evaluate(1 - h)) / h;
  float right = (c.Evaluate(1 + h) - c.Evaluate(1)) / h;
  EXPECT_NEAR(left, 1.0f, 0.01f);
  EXPECT_NEAR(right, 1.0f, 0.01f);
}

TEST(AnimationCurveTest, SmoothNeverOvershootsAPeak) {
  using I = KeyInterpolation;
  AnimationCurve c({K(0, 0, I::Smooth), K(1, 10, I::Smooth), K(2, 0, I::Smooth)});
  // Any slope other than zero at the middle key would lift the curve above 10 on one side of it.
  for (float t = 0; t <= 2; t += 0.05f) {
    EXPECT_LE(c.Evaluate(t), 10.0f) << t;
    EXPECT_GE(c.Evaluate(t), 0.0f) << t;
  }
  EXPECT_FLOAT_EQ(c.Evaluate(1), 10);
}

// Unwrapping shifts a key by whole turns until it is within half a turn of the key before it, as
// already shifted. So -170 after 170 becomes 190, and the next 170 stays, being only 20 away from
// 190.
TEST(AnimationCurveTest, UnwrapTakesEachAngleTheShortWay) {
  struct Case {
    std::vector<float> values;
    std::vector<float> expected;
  } cases[] = {
      {{350, 10}, {350, 370}},
      {{10, 350}, {10, -10}},
      {{170, -170, 170}, {170, 190, 170}},
      {{0, 90, 180, 270, 360}, {0, 90, 180, 270, 360}},  // a deliberate full turn survives
  };
  for (const auto& c : cases) {
    std::vector<Keyframe> keys;
    for (size_t i = 0; i < c.values.size(); ++i) keys.push_back(K(float(i), c.values[i]));
    AnimationCurve curve(keys);
    curve.UnwrapAngles();
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_FLOAT_EQ(curve.keys()[i].value, c.expected[i]) << "key " << i << " of " << c.values[0];
  }
}

}  // namespace
}  // namespace qv
