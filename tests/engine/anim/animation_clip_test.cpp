/*
 * Checks that sampling a clip writes each curve's value into the transform or component field it
 * names, and that bad clip data is refused with a useful error. Most tests load a clip from the
 * fixture root or build one with AddCurve, pose a fresh figure at a chosen time, and read the
 * figure back. The parsing test needs neither world nor files, so it stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/anim/animation_clip.h"
#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "tests/engine/anim/anim_fixture.h"

namespace qv {
namespace {

using test::AnimTest;
using test::Tint;

// Euler angles come back in [0, 360): compare as angles.
float AngleDiff(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

using AnimationClipTest = AnimTest;

// One clip drives three kinds of curve at once: an angle on the arms, a stepping x on the root and
// the alpha of the head's Tint. Tint gets distinctive values first, so a channel that the clip
// should leave alone can be told from one reset to its default.
TEST_F(AnimationClipTest, SamplesLinearConstantAngleAndColourKeys) {
  auto clip = Resources::Load<AnimationClip>("Animation/Aim");
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->length, 1);
  EXPECT_FALSE(clip->loop);
  GameObject* hero = MakeFigure();
  Transform* arms = hero->transform()->Find("body/arms");
  Tint* tint = hero->transform()->Find("body/head")->gameObject()->GetComponent<Tint>();
  tint->color = {0.2f, 0.3f, 0.4f, 1};
  tint->other = 5;

  struct Case {
    float t, armsZ, rootX, alpha;
  } cases[] = {
      // 350 -> 10 turns 20 degrees through 0, never back through 180.
      {0.0f, 350, 0, 1},    {0.25f, 355, 0, 0.75f},
      {0.5f, 0, 1, 0.5f},  // the constant curve steps at its key
      {0.75f, 5, 1, 0.25f}, {1.0f, 10, 2, 0},
  };
  for (const auto& c : cases) {
    SampleAnimation(hero, *clip, c.t);
    // Angles are compared around the circle because a value meant to be 0 may come back as just
    // under 360.
    EXPECT_LT(AngleDiff(arms->localEulerAngles().z, c.armsZ), 1e-3f) << "t=" << c.t;
    EXPECT_FLOAT_EQ(hero->transform()->localPosition().x, c.rootX) << "t=" << c.t;
    EXPECT_NEAR(tint->color.a, c.alpha, 1e-6f) << "t=" << c.t;
  }
  // Only the animated channel and field change.
  EXPECT_FLOAT_EQ(tint->color.r, 0.2f);
  EXPECT_FLOAT_EQ(tint->color.b, 0.4f);
  EXPECT_FLOAT_EQ(tint->other, 5);
  EXPECT_FLOAT_EQ(hero->transform()->localPosition().y, 0);
}

TEST_F(AnimationClipTest, MissingPathIsLoggedOnceAndTheRestStillPoses) {
  auto clip = Resources::Load<AnimationClip>("Animation/Aim");
  ASSERT_TRUE(clip);
  GameObject* hero = MakeFigure();  // has no "body/cape"
  LogCapture log;
  // Sampling three times stands for three frames: a missing path must not fill the log once per
  // frame. The last sample is at t = 1, where the root's x curve reaches 2, so the x check below
  // shows that the other curves still ran.
  for (float t : {0.0f, 0.5f, 1.0f}) clip->SampleAnimation(hero, t);
  int mentions = 0;
  for (const auto& e : log.Entries())
    if (e.message.find("body/cape") != std::string::npos) ++mentions;
  EXPECT_EQ(mentions, 1);
  EXPECT_FLOAT_EQ(hero->transform()->localPosition().x, 2);
}

TEST_F(AnimationClipTest, ClipBuiltInCodeTintsASpriteAndTurnsTheShortWay) {
  AnimationClip clip;
  clip.AddCurve(
      {"body/head", AnimatedProperty::ColorR, "SpriteRenderer", AnimationCurve({{0, 1}, {2, 0}})});
  clip.AddCurve(
      {"body/head", AnimatedProperty::ColorA, "SpriteRenderer", AnimationCurve({{0, 0}, {2, 1}})});
  // An empty path means the sampled object itself. The keys 10 and 350 are unwrapped to 10 and
  // -10, so a quarter of the way along gives 10 - 5 = 5; the long way round would give 95.
  clip.AddCurve({"", AnimatedProperty::LocalEulerZ, {}, AnimationCurve({{0, 10}, {2, 350}})});
  EXPECT_FLOAT_EQ(clip.length, 2);
  GameObject* hero = MakeFigure();
  // The head already carries a Tint, so the component name in the curve is what selects the
  // sprite's colour.
  auto* sprite = hero->transform()->Find("body/head")->gameObject()->AddComponent<SpriteRenderer>();
  sprite->color = {0.5f, 0.6f, 0.7f, 0.8f};
  SampleAnimation(hero, clip, 0.5f);
  // At 0.5 s of 2 s, red has fallen from 1 to 0.75 and alpha has risen from 0 to 0.25. Green and
  // blue have no curve and keep the sprite's own values.
  EXPECT_FLOAT_EQ(sprite->color.r, 0.75f);
  EXPECT_FLOAT_EQ(sprite->color.g, 0.6f);
  EXPECT_FLOAT_EQ(sprite->color.b, 0.7f);
  EXPECT_FLOAT_EQ(sprite->color.a, 0.25f);
  EXPECT_LT(AngleDiff(hero->transform()->localEulerAngles().z, 5), 1e-3f);
}

TEST_F(AnimationClipTest, LengthDefaultsToTheLastKeyAndLoopIsRead) {
  auto idle = Resources::Load<AnimationClip>("Animation/Idle");
  auto hurt = Resources::Load<AnimationClip>("Animation/Hurt");
  ASSERT_TRUE(idle && hurt);
  EXPECT_FLOAT_EQ(idle->length, 1);
  EXPECT_TRUE(idle->loop);
  EXPECT_FLOAT_EQ(hurt->length, 0.25f);  // written: longer than its single key
}

// Each case breaks one rule, and the error must contain the fragment beside it. Keys are numbered
// from 0: [[0]] lacks a value in "key 0", while {"t": 1} is the second entry, hence "key 1". A
// component name is refused on localScale.y, which belongs to the transform.
TEST(AnimationClipParseTest, MalformedClipsNameTheirFault) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"curves": [{"property": "rotation", "keys": [[0, 1]]}]})", "unknown property"},
      {R"({"curves": [{"property": "localPosition.x"}]})", "keys"},
      {R"({"curves": [{"property": "localPosition.x", "keys": [[0]]}]})", "key 0"},
      {R"({"curves": [{"property": "localPosition.x", "keys": [[0, 1], {"t": 1}]}]})", "key 1"},
      {R"({"curves": [{"property": "localScale.y", "interpolation": "bouncy", "keys": [[0, 1]]}]})",
       "interpolation"},
      {R"({"curves": [{"property": "localScale.y", "component": "Tint", "keys": [[0, 1]]}]})",
       "component"},
      {R"({"loop": 1})", "loop"},
      {R"([1, 2])", "object"},
  };
  // Each text is well-formed JSON, since json::parse would throw on a syntax error before the
  // clip's own checks ran.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(AnimationClip::FromJson(nlohmann::json::parse(c.json), error)) << c.json;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
  }
}

TEST_F(AnimationClipTest, BrokenFileLoadsAsNothingWithAnErrorNamingIt) {
  // The capture must exist before the load, because the error is logged while loading.
  LogCapture log;
  EXPECT_FALSE(Resources::Load<AnimationClip>("Animation/Broken"));
  EXPECT_TRUE(log.Contains("Broken.anim.json", LogLevel::Error));
}

}  // namespace
}  // namespace qv
