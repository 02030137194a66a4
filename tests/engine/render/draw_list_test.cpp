#include "engine/render/draw_list.h"

#include <gtest/gtest.h>

#include <string>

#include <glm/gtc/matrix_transform.hpp>

namespace qv {
namespace {

using V2 = glm::vec2;
using Corners = std::array<V2, 4>;  // bottom-left, bottom-right, top-right, top-left

constexpr float kSqrtHalf = 0.70710678f;

glm::mat4 Translate(float x, float y) { return glm::translate(glm::mat4(1), {x, y, 0}); }
glm::mat4 Scale(float x, float y) { return glm::scale(glm::mat4(1), {x, y, 1}); }
glm::mat4 RotateZ(float deg) { return glm::rotate(glm::mat4(1), glm::radians(deg), {0, 0, 1}); }
glm::mat4 RotateY(float deg) { return glm::rotate(glm::mat4(1), glm::radians(deg), {0, 1, 0}); }

std::shared_ptr<Texture> PlainTexture(int w, int h) {
  return Texture::FromImage(Image(w, h, Color32(255, 0, 0)));
}

// Corners are matched by index, so a quad with the right outline but swapped corners still fails.
void ExpectCorners(const Corners& got, const Corners& want, const char* what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << what << " corner " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << what << " corner " << i;
  }
}

TEST(SpriteWorldQuad, FollowsTheFullAffineOfTheWorldMatrix) {
  // 100 x 50 px at 100 px per unit, centre pivot: ±0.5 by ±0.25 locally.
  Sprite centred(PlainTexture(100, 50));
  // Bottom-left pivot: 0..1 by 0..0.5 locally.
  Sprite corner(PlainTexture(100, 50), {0, 0, 100, 50}, {0, 0});
  // (-0.5, -0.25) turned by 45° is ((-0.5 + 0.25) * kSqrtHalf, (-0.5 - 0.25) * kSqrtHalf) = (-b,
  // -a); the parent's x scale of 2 then gives (-2b, -a).
  float a = 0.75f * kSqrtHalf, b = 0.25f * kSqrtHalf;  // the 45° turn of the centred corners
  struct Case {
    const char* what;
    const Sprite* sprite;
    glm::mat4 world;
    bool flipX;
    Corners want;
  };
  // Products apply right to left: RotateZ(90) * Scale(2, 1) first stretches (-0.5, -0.25) to (-1,
  // -0.25), then turns it to (0.25, -1).
  const Case cases[] = {
      {"translated",
       &centred,
       Translate(2, 1),
       false,
       {V2(1.5f, 0.75f), V2(2.5f, 0.75f), V2(2.5f, 1.25f), V2(1.5f, 1.25f)}},
      {"mirrored x scale",
       &centred,
       Scale(-1, 1),
       false,
       {V2(0.5f, -0.25f), V2(-0.5f, -0.25f), V2(-0.5f, 0.25f), V2(0.5f, 0.25f)}},
      {"half turn about y",
       &centred,
       RotateY(180),
       false,
       {V2(0.5f, -0.25f), V2(-0.5f, -0.25f), V2(-0.5f, 0.25f), V2(0.5f, 0.25f)}},
      {"non-uniform scale then 90°",
       &centred,
       RotateZ(90) * Scale(2, 1),
       false,
       {V2(0.25f, -1), V2(0.25f, 1), V2(-0.25f, 1), V2(-0.25f, -1)}},
      // A stretched parent over a turned child shears the rect into a parallelogram.
      {"45° under a stretched parent",
       &centred,
       Scale(2, 1) * RotateZ(45),
       false,
       {V2(-2 * b, -a), V2(2 * a, b), V2(2 * b, a), V2(-2 * a, -b)}},
      {"flipX mirrors about the pivot",
       &corner,
       Translate(3, 0),
       true,
       {V2(3, 0), V2(2, 0), V2(2, 0.5f), V2(3, 0.5f)}},
      {"flipX under a mirror cancels",
       &corner,
       Scale(-1, 1),
       true,
       {V2(0, 0), V2(1, 0), V2(1, 0.5f), V2(0, 0.5f)}},
  };
  for (const auto& c : cases) {
    ExpectCorners(SpriteWorldQuad(*c.sprite, c.world, c.flipX, false).position, c.want, c.what);
  }
}

TEST(SpriteWorldQuad, UvsCoverTheRectWithImageRowsTopDown) {
  // The rect is x, y, width, height from the image's top: u runs from 10/100 to 40/100, the bottom
  // corners take v = (20 + 40)/100 = 0.6 and the top ones 0.2.
  Sprite s(PlainTexture(100, 100), {10, 20, 30, 40}, {0.5f, 0.5f});
  auto q = SpriteWorldQuad(s, glm::mat4(1), false, false);
  ExpectCorners(q.uv, {V2(0.1f, 0.6f), V2(0.4f, 0.6f), V2(0.4f, 0.2f), V2(0.1f, 0.2f)}, "uv");
  ExpectCorners(q.position,
                {V2(-0.15f, -0.2f), V2(0.15f, -0.2f), V2(0.15f, 0.2f), V2(-0.15f, 0.2f)},
                "size from rect");
}

// 100 x 100 px, 50 units half height: one pixel per unit, world origin at (50, 50).
const OrthoCamera kUnitCamera{{0, 0, -10}, 50, {100, 100}};

TEST(DrawList, SpriteVerticesAreProjectedAndBatchedByTexture) {
  auto texA = PlainTexture(100, 50), texB = PlainTexture(10, 10);
  Sprite a(texA), b(texB);
  OrthoCamera cam{{0, 0, -10}, 5, {200, 100}};  // 10 px per unit
  DrawList list;
  list.AddSprite(a, Translate(2, 1), Color::White(), false, false, cam);
  list.AddSprite(a, RotateZ(30), Color(1, 1, 1, 0.5f), false, false, cam);
  list.AddSprite(b, glm::mat4(1), Color::White(), false, false, cam);
  list.AddSprite(b, Translate(1000, 0), Color::White(), false, false, cam);  // off screen
  list.AddSprite(b, glm::mat4(1), Color::Clear(), false, false, cam);        // invisible
  std::vector<glm::vec3> seg = {{0, 0, 0}, {1, 0, 0}};
  list.AddLine(seg, {}, cam);

  // The two sprites on texA merge into one batch of 2 x 6 indices, the one on texB gets 6, and the
  // untextured line gets a batch of its own. The last two sprites add nothing, which leaves 3 x 4
  // sprite vertices plus 4 for the line.
  ASSERT_EQ(list.batches().size(), 3u);
  EXPECT_EQ(list.batches()[0].indexCount, 12u);
  EXPECT_EQ(list.batches()[1].indexCount, 6u);
  EXPECT_EQ(list.batches()[2].raster, nullptr);
  EXPECT_EQ(list.vertices().size(), 16u);
  // Bottom-left corner of the first sprite: world (1.5, 0.75) → screen (115, 57.5).
  EXPECT_NEAR(list.vertices()[0].position.x, 115.0f, 1e-3f);
  EXPECT_NEAR(list.vertices()[0].position.y, 57.5f, 1e-3f);
  // Vertex 4 opens the second sprite; its alpha of 0.5 * 255 = 127.5 rounds up to 128.
  EXPECT_EQ(list.vertices()[4].color, Color32(255, 255, 255, 128));
}

TEST(DrawList, SolidLineTapersAlongItsLength) {
  DrawList list;
  LineStyle style;
  style.startWidth = 0.2f;
  style.endWidth = 0.4f;
  style.startColor = Color::Red();
  style.endColor = Color::Blue();
  std::vector<glm::vec3> pts = {{0, 0, 0}, {2, 0, 5}};
  list.AddLine(pts, style, kUnitCamera);
  const auto& v = list.vertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(list.indices().size(), 6u);
  // Each point yields a pair, the left side first as seen along the line, half a width from the
  // centre: 0.1 at the start, 0.2 at the end. The end's z of 5 has no effect on x or y.
  const V2 want[] = {{50, 50.1f}, {50, 49.9f}, {52, 50.2f}, {52, 49.8f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].position.x, want[i].x, 1e-4f) << i;
    EXPECT_NEAR(v[i].position.y, want[i].y, 1e-4f) << i;
  }
  EXPECT_EQ(v[0].color, Color32(255, 0, 0));
  EXPECT_EQ(v[3].color, Color32(0, 0, 255));
}

TEST(DrawList, LineJointsAreMitred) {
  DrawList list;
  LineStyle style;
  style.startWidth = style.endWidth = 2;
  std::vector<glm::vec3> pts = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  list.AddLine(pts, style, kUnitCamera);
  const auto& v = list.vertices();
  // Two vertices per point, so both legs share the pair at the joint. Around (60, 50), the edges 1
  // px left of each leg meet at (59, 51), and those on the right at (61, 49).
  ASSERT_EQ(v.size(), 6u);
  // The inner and outer corners of the 90° turn keep the full width on both legs.
  EXPECT_NEAR(v[2].position.x, 59, 1e-4f);
  EXPECT_NEAR(v[2].position.y, 51, 1e-4f);
  EXPECT_NEAR(v[3].position.x, 61, 1e-4f);
  EXPECT_NEAR(v[3].position.y, 49, 1e-4f);
}

TEST(DrawList, DottedLineSplitsIntoDashesThatFollowCorners) {
  DrawList list;
  LineStyle style;
  style.startWidth = style.endWidth = 1;
  style.dotted = true;
  style.dashLength = 6;
  style.gapLength = 3;
  std::vector<glm::vec3> pts = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  list.AddLine(pts, style, kUnitCamera);
  // Dashes over 0-6, 9-15 (round the corner at 10) and 18-20.
  const auto& v = list.vertices();
  // The dash that rounds the corner needs a third vertex pair there, hence 6 vertices and two
  // quads of indices, against 4 and one for the straight dashes.
  ASSERT_EQ(v.size(), 4u + 6u + 4u);
  EXPECT_EQ(list.indices().size(), 6u + 12u + 6u);
  EXPECT_NEAR(v[2].position.x, 56, 1e-4f);     // first dash ends at x = 6
  EXPECT_NEAR(v[4].position.x, 59, 1e-4f);     // second starts at x = 9
  EXPECT_NEAR(v[6].position.x, 59.5f, 1e-4f);  // and turns the corner, mitred
  EXPECT_NEAR(v[8].position.y, 55, 1e-4f);     // ending at y = 5
  EXPECT_NEAR(v[12].position.y, 60, 1e-4f);    // the last is cut at the line's end
}

TEST(DrawList, DegenerateLinesDrawNothing) {
  // No point, a single point, and three points that differ only in z: on screen these coincide, so
  // there is no direction to widen across.
  const std::vector<std::vector<glm::vec3>> lines = {
      {}, {{1, 1, 0}}, {{1, 1, 0}, {1, 1, 3}, {1, 1, 0}}};
  for (const auto& pts : lines) {
    DrawList list;
    list.AddLine(pts, {}, kUnitCamera);
    EXPECT_TRUE(list.empty()) << pts.size() << " points";
  }
}

// Vector art is rasterised for the screen pixels a texel covers, however the quad is
// turned or cut; a caller may name the scale instead (a stretched frame's slices).
TEST(DrawList, VectorQuadsRasteriseForTheirTrueScale) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">)"
                          R"(<rect width="40" height="20" fill="#ff0000"/></svg>)";
  auto tex = Texture::Decode({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()}, "r.svg");
  ASSERT_TRUE(tex);
  const Corners uv = {V2(0, 1), V2(1, 1), V2(1, 0), V2(0, 0)};
  // 3 screen pixels a texel: 120 x 60 on the screen, however placed.
  const Corners upright = {V2(0, 0), V2(120, 0), V2(120, 60), V2(0, 60)};
  const Corners quarterTurn = {V2(60, 0), V2(60, 120), V2(0, 120), V2(0, 0)};
  // A clipped piece as the UI's cutter hands it over: a triangle, its last corner doubled,
  // whose first edge runs down the texture's height.
  const Corners triangle = {V2(0, 0), V2(0, 60), V2(120, 60), V2(120, 60)};
  const Corners triangleUv = {V2(0, 1), V2(0, 0), V2(1, 0), V2(1, 0)};
  // A middle slice stretched far wider than its texels, drawn at its frame's scale.
  const Corners stretched = {V2(0, 0), V2(1200, 0), V2(1200, 60), V2(0, 60)};
  struct Case {
    const char* what;
    Corners screen, uv;
    float rasterScale;
    int minWidth, maxWidth;  // √2 steps: 3x rasterises between 3x and 4.3x
  } cases[] = {
      {"upright", upright, uv, 0, 120, 170},
      {"a quarter turn", quarterTurn, uv, 0, 120, 170},
      {"a clipped triangle", triangle, triangleUv, 0, 120, 170},
      {"a named scale", stretched, uv, 3, 120, 170},
  };
  for (const Case& c : cases) {
    DrawList list;
    list.AddQuad(tex.get(), c.screen, c.uv, Color32(255, 255, 255), c.rasterScale);
    ASSERT_FALSE(list.batches().empty()) << c.what;
    int w = list.batches().front().raster->width();
    EXPECT_GE(w, c.minWidth) << c.what;
    EXPECT_LE(w, c.maxWidth) << c.what;
  }
}

}  // namespace
}  // namespace qv
