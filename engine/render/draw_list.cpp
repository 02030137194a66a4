/*
 * Collects sprites, quads and polylines as triangles in screen pixels, cut into batches that share
 * one raster. Sprites and lines arrive in world space, so they are culled and mapped through the
 * camera here; AddQuad takes corners that are already in pixels and does not cull. Quads go
 * through AppendQuad, which tiles large ones, and lines through AddStrip. Both end in Append,
 * which grows the vertex, index and batch arrays together, so triangles keep the order of the
 * calls.
 */
#include "engine/render/draw_list.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace qv {

namespace {

glm::vec2 Apply(const glm::mat3& m, glm::vec2 p) {
  glm::vec3 r = m * glm::vec3(p, 1.0f);
  return {r.x, r.y};
}

// Compares bounding boxes, so a diagonal shape that misses the screen may still be kept, but a
// visible one is not dropped. `pts` must not be empty; `margin` is in pixels.
bool OffScreen(std::span<const glm::vec2> pts, const glm::vec2& screen, float margin) {
  glm::vec2 lo = pts[0], hi = pts[0];
  for (auto& p : pts) lo = glm::min(lo, p), hi = glm::max(hi, p);
  return hi.x < -margin || hi.y < -margin || lo.x > screen.x + margin || lo.y > screen.y + margin;
}

glm::vec2 Perp(glm::vec2 v) { return {-v.y, v.x}; }

Color32 LerpColor(const Color& a, const Color& b, float t) { return Color32(Color::Lerp(a, b, t)); }

}  // namespace

// glm matrices are indexed by column: the translation moves from column 3 to column 2, and
// everything involving z is dropped, which projects the object straight along z.
glm::mat3 AffineFromWorld(const glm::mat4& w) {
  glm::mat3 m(1.0f);
  m[0][0] = w[0][0];
  m[0][1] = w[0][1];
  m[1][0] = w[1][0];
  m[1][1] = w[1][1];
  m[2][0] = w[3][0];
  m[2][1] = w[3][1];
  return m;
}

SpriteQuad SpriteWorldQuad(const Sprite& sprite, const glm::mat4& world, bool flipX, bool flipY) {
  glm::vec2 lo = sprite.localMin();
  glm::vec2 hi = lo + sprite.size();
  glm::vec2 flip(flipX ? -1.0f : 1.0f, flipY ? -1.0f : 1.0f);
  // Counter-clockwise from the bottom left. The uvs below use the same corner order, and
  // AppendQuad relies on it to know which edges are opposite.
  std::array<glm::vec2, 4> local = {glm::vec2(lo.x, lo.y), glm::vec2(hi.x, lo.y),
                                    glm::vec2(hi.x, hi.y), glm::vec2(lo.x, hi.y)};
  glm::mat3 m = AffineFromWorld(world);
  SpriteQuad q;
  // The flip mirrors about the local origin, not the sprite's middle: x from -1 to 3 becomes 1 to
  // -3. Each corner keeps its uv, so the picture turns over with it.
  for (int i = 0; i < 4; ++i) q.position[i] = Apply(m, local[i] * flip);

  float tw = sprite.texture ? float(std::max(sprite.texture->width(), 1)) : 1.0f;
  float th = sprite.texture ? float(std::max(sprite.texture->height(), 1)) : 1.0f;
  const PixelRect& r = sprite.rect;
  // A rect at x 64, 32 wide, in a texture 256 wide gives u from 0.25 to 0.375.
  float u0 = r.x / tw, u1 = (r.x + r.width) / tw;
  // Texture rows run top to bottom, so the rect's bottom is its larger v.
  float vTop = r.y / th, vBottom = (r.y + r.height) / th;
  q.uv = {glm::vec2(u0, vBottom), glm::vec2(u1, vBottom), glm::vec2(u1, vTop), glm::vec2(u0, vTop)};
  return q;
}

float DrawList::QuadScale(const Texture& texture, const std::array<glm::vec2, 4>& screen,
                          const std::array<glm::vec2, 4>& uv) {
  // The affine map from texels to screen pixels through corners 0, 1 and 3 (a turned
  // quad or a clipped triangle too), and its larger stretch.
  const glm::vec2 size(float(texture.width()), float(texture.height()));
  const glm::vec2 t1 = (uv[1] - uv[0]) * size, t3 = (uv[3] - uv[0]) * size;
  const glm::vec2 p1 = screen[1] - screen[0], p3 = screen[3] - screen[0];
  const float det = t1.x * t3.y - t3.x * t1.y;
  // The three corners span no texel area, for example when all uvs are equal, so T has no inverse.
  // AddQuad lifts the 0 to its minimum scale.
  if (std::abs(det) < 1e-6f) return 0;
  // J = P T^-1, with P and T holding the edges as columns.
  const float a = (p1.x * t3.y - p3.x * t1.y) / det, b = (p3.x * t1.x - p1.x * t3.x) / det;
  const float c = (p1.y * t3.y - p3.y * t1.y) / det, d = (p3.y * t1.x - p1.y * t3.x) / det;
  // `sum` is the two stretches squared and added, `jdet` their product up to sign; the larger root
  // of that quadratic is the answer squared. With stretches 2 and 0.5: sum 4.25, jdet 1, root
  // 3.75, result 2. The max keeps rounding from giving a negative root when both stretches are
  // equal.
  const float sum = a * a + b * b + c * c + d * d, jdet = a * d - b * c;
  return std::sqrt((sum + std::sqrt(std::max(0.0f, sum * sum - 4 * jdet * jdet))) / 2);
}

void DrawList::Clear() {
  vertices_.clear();
  indices_.clear();
  batches_.clear();
}

void DrawList::Append(std::shared_ptr<TextureRaster> raster, std::span<const DrawVertex> verts,
                      std::span<const uint32_t> localIndices) {
  // Taken before the insert, since local indices count from the first new vertex: with 4 vertices
  // stored, 0 1 2 become 4 5 6.
  auto base = uint32_t(vertices_.size());
  vertices_.insert(vertices_.end(), verts.begin(), verts.end());
  // Only the last batch is compared, so A, B, A makes three batches; merging the two A's would
  // change the drawing order. The batch's shared pointer keeps its raster alive until Clear.
  if (batches_.empty() || batches_.back().raster != raster)
    batches_.push_back({std::move(raster), uint32_t(indices_.size()), 0});
  for (uint32_t i : localIndices) indices_.push_back(base + i);
  batches_.back().indexCount += uint32_t(localIndices.size());
}

void DrawList::AddSprite(const Sprite& sprite, const glm::mat4& world, Color tint, bool flipX,
                         bool flipY, const OrthoCamera& camera) {
  if (!sprite.texture || sprite.rect.width <= 0 || sprite.rect.height <= 0) return;
  // Alpha is tested after conversion to 8 bits, so a tint too faint to register is skipped too.
  Color32 color(tint);
  if (color.a == 0) return;
  SpriteQuad q = SpriteWorldQuad(sprite, world, flipX, flipY);
  glm::mat3 toScreen = camera.WorldToScreenMatrix();
  std::array<glm::vec2, 4> screen;
  for (int i = 0; i < 4; ++i) screen[i] = Apply(toScreen, q.position[i]);
  if (OffScreen(screen, camera.screenSize, 1.0f)) return;

  // Screen pixels per texel along the sprite's own axes picks the SVG raster.
  glm::mat3 m = AffineFromWorld(world);
  // The longer axis decides, so a sprite stretched one way stays sharp that way. An axis of 2 at
  // 50 pixels per unit, with 100 texels per unit, asks for scale 1.
  float axis = std::max(glm::length(glm::vec2(m[0])), glm::length(glm::vec2(m[1])));
  float ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 100.0f;
  auto raster = sprite.texture->RasterFor(axis * camera.PixelsPerUnit() / ppu);
  if (!raster) return;

  std::array<DrawVertex, 4> v;
  for (int i = 0; i < 4; ++i) v[i] = {screen[i], color, q.uv[i] * raster->uvScale()};
  AppendQuad(std::move(raster), v);
}

void DrawList::AddQuad(Texture* texture, const std::array<glm::vec2, 4>& screen,
                       const std::array<glm::vec2, 4>& uv, Color32 color, float rasterScale) {
  if (color.a == 0) return;
  std::shared_ptr<TextureRaster> raster;
  if (texture) {
    // A `rasterScale` of 0 or less means measure it from the corners. Without a texture the raster
    // stays null and the quad is plain colour.
    float scale = rasterScale > 0 ? rasterScale : QuadScale(*texture, screen, uv);
    raster = texture->RasterFor(std::max(scale, 1e-3f));
    if (!raster) return;
  }
  glm::vec2 uvScale = raster ? raster->uvScale() : glm::vec2(1.0f);
  std::array<DrawVertex, 4> v;
  for (int i = 0; i < 4; ++i) v[i] = {screen[i], color, uv[i] * uvScale};
  AppendQuad(std::move(raster), v);
}

void DrawList::AppendQuad(std::shared_ptr<TextureRaster> raster,
                          const std::array<DrawVertex, 4>& v) {
  static constexpr uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  // SDL's software rasteriser loses precision on triangles that span many
  // texels or pixels (seams and repeated strips in headless shots, and
  // crashes at large frame sizes), so big quads go out as a grid of tiles.
  constexpr float kMaxSpan = 256.0f;
  // Zero without a raster, so only the pixel lengths count in `span`.
  glm::vec2 texels =
      raster ? glm::vec2(float(raster->width()), float(raster->height())) : glm::vec2(0);
  auto span = [&](int a, int b) {
    glm::vec2 duv = (v[size_t(b)].uv - v[size_t(a)].uv) * texels;
    return std::max(glm::length(v[size_t(b)].position - v[size_t(a)].position), glm::length(duv));
  };
  // The longer of two opposite edges sets the count: 600 pixels give 3 columns. The cap of 32
  // bounds the mesh, so edges beyond 8192 get tiles longer than kMaxSpan.
  int nx = std::clamp(int(std::ceil(std::max(span(0, 1), span(3, 2)) / kMaxSpan)), 1, 32);
  int ny = std::clamp(int(std::ceil(std::max(span(0, 3), span(1, 2)) / kMaxSpan)), 1, 32);
  if (nx == 1 && ny == 1) {
    Append(std::move(raster), v, kQuad);
    return;
  }
  // The quad is a parallelogram (an affine image of the sprite rect), so
  // bilinear interpolation of its corners is exact.
  auto at = [&](float fx, float fy) {
    auto lerp = [](const DrawVertex& a, const DrawVertex& b, float t) {
      // The colour is copied, not blended, because both callers give all four corners the same
      // one.
      return DrawVertex{a.position + (b.position - a.position) * t, a.color,
                        a.uv + (b.uv - a.uv) * t};
    };
    DrawVertex bottom = lerp(v[0], v[1], fx), top = lerp(v[3], v[2], fx);
    return lerp(bottom, top, fy);
  };
  std::vector<DrawVertex> grid;
  grid.reserve(size_t((nx + 1) * (ny + 1)));
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x) grid.push_back(at(float(x) / float(nx), float(y) / float(ny)));
  std::vector<uint32_t> idx;
  idx.reserve(size_t(nx * ny * 6));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // Rows hold nx + 1 vertices, shared by neighbouring tiles so no cracks open. With nx 3, tile
      // (1, 1) has a 5, b 6, c 10, d 9.
      uint32_t a = uint32_t(y * (nx + 1) + x), b = a + 1, c = a + uint32_t(nx + 1) + 1, d = c - 1;
      idx.insert(idx.end(), {a, b, c, a, c, d});
    }
  Append(std::move(raster), grid, idx);
}

// `widths` and `colors` need an entry per point, and neighbouring points must differ, as
// normalizing a zero step gives NaN. Widths are in world units because the offset is added before
// `toScreen`.
void DrawList::AddStrip(std::span<const glm::vec2> p, std::span<const float> widths,
                        std::span<const Color32> colors, const glm::mat3& toScreen) {
  size_t n = p.size();
  if (n < 2) return;
  std::vector<DrawVertex> v(n * 2);
  for (size_t i = 0; i < n; ++i) {
    glm::vec2 dPrev = i > 0 ? glm::normalize(p[i] - p[i - 1]) : glm::normalize(p[1] - p[0]);
    glm::vec2 dNext = i + 1 < n ? glm::normalize(p[i + 1] - p[i]) : dPrev;
    glm::vec2 sum = dPrev + dNext;
    // On a full reversal the two directions cancel and have no bisector, so the previous segment's
    // normal is used.
    glm::vec2 normal = glm::dot(sum, sum) > 1e-8f ? Perp(glm::normalize(sum)) : Perp(dPrev);
    // Mitre so both segments keep their width; a limit keeps sharp turns from spiking.
    float cosHalf = glm::dot(normal, Perp(dPrev));
    // A right-angle turn has cosHalf 0.707 and widens by 1.41. The limit of 2 is reached at a 120
    // degree turn; sharper corners come out narrower.
    float miter = std::min(1.0f / std::max(cosHalf, 1e-3f), 2.0f);
    glm::vec2 offset = normal * (widths[i] * 0.5f * miter);
    v[2 * i] = {Apply(toScreen, p[i] + offset), colors[i], {}};
    v[2 * i + 1] = {Apply(toScreen, p[i] - offset), colors[i], {}};
  }
  std::vector<uint32_t> idx;
  idx.reserve((n - 1) * 6);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    uint32_t l0 = 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
    idx.insert(idx.end(), {l0, r0, r1, l0, r1, l1});
  }
  Append(nullptr, v, idx);
}

void DrawList::AddLine(std::span<const glm::vec3> points, const LineStyle& style,
                       const OrthoCamera& camera) {
  std::vector<glm::vec2> pts;
  pts.reserve(points.size());
  for (auto& q : points) {
    glm::vec2 p(q.x, q.y);
    // Near-repeats are dropped for AddStrip, and this also keeps `total` above zero for the
    // divisions below.
    if (pts.empty() || glm::distance(pts.back(), p) > 1e-6f) pts.push_back(p);
  }
  if (pts.size() < 2) return;
  if (style.startColor.a <= 0 && style.endColor.a <= 0) return;

  // Distance along the line at each point: (0,0), (3,4), (3,10) give 0, 5, 11.
  std::vector<float> s(pts.size(), 0.0f);
  for (size_t i = 1; i < pts.size(); ++i) s[i] = s[i - 1] + glm::distance(pts[i - 1], pts[i]);
  float total = s.back();

  glm::mat3 toScreen = camera.WorldToScreenMatrix();
  std::vector<glm::vec2> screenPts(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) screenPts[i] = Apply(toScreen, pts[i]);
  float ppu = camera.PixelsPerUnit();
  float maxWidth = std::max(style.startWidth, style.endWidth);
  // One full width is enough margin: half the width times the mitre limit of 2.
  if (OffScreen(screenPts, camera.screenSize, maxWidth * ppu)) return;

  auto widthAt = [&](float d) {
    return style.startWidth + (style.endWidth - style.startWidth) * (d / total);
  };
  auto colorAt = [&](float d) { return LerpColor(style.startColor, style.endColor, d / total); };

  float dash = style.dashLength;
  float gap = style.gapLength > 0 ? style.gapLength : dash;
  // Very short dashes on a long line would make a huge mesh; such a line reads as solid anyway.
  bool dotted = style.dotted && dash > 0 && total / (dash + gap) <= 4096.0f;

  std::vector<glm::vec2> run;
  std::vector<float> widths;
  std::vector<Color32> colors;
  auto emit = [&](float from, float to) {
    run.clear();
    widths.clear();
    colors.clear();
    auto pointAt = [&](float d) {
      // Finds the segment holding `d`: with s 0, 5, 11 and d 7, i is 2 and t is 2/6. At the line's
      // end upper_bound runs past the last point, and the clamp brings it back.
      size_t i = size_t(std::upper_bound(s.begin(), s.end(), d) - s.begin());
      i = std::clamp<size_t>(i, 1, s.size() - 1);
      float seg = s[i] - s[i - 1];
      float t = seg > 0 ? (d - s[i - 1]) / seg : 0.0f;
      return pts[i - 1] + (pts[i] - pts[i - 1]) * t;
    };
    auto push = [&](glm::vec2 p, float d) {
      run.push_back(p);
      widths.push_back(widthAt(d));
      colors.push_back(colorAt(d));
    };
    push(pointAt(from), from);
    // Corners inside the dash are kept so that it bends with the line; those at its ends are left
    // out, since they would repeat the end points.
    for (size_t i = 0; i < pts.size(); ++i)
      if (s[i] > from + 1e-6f && s[i] < to - 1e-6f) push(pts[i], s[i]);
    push(pointAt(to), to);
    AddStrip(run, widths, colors, toScreen);
  };

  if (!dotted) {
    for (size_t i = 0; i < pts.size(); ++i) {
      widths.push_back(widthAt(s[i]));
      colors.push_back(colorAt(s[i]));
    }
    AddStrip(pts, widths, colors, toScreen);
    return;
  }
  // Width and colour follow the distance along the whole line, so they run on across gaps. With
  // total 4.5, dash 1 and gap 1, the dashes are 0 to 1, 2 to 3 and 4 to 4.5.
  for (float from = 0; from < total; from += dash + gap) {
    float to = std::min(from + dash, total);
    if (to - from > 1e-6f) emit(from, to);
  }
}

}  // namespace qv
