/*
 * Cuts textured quads to the current clip rectangle and the screen, then hands what is left to the
 * draw list. AddRect turns a local rectangle into four screen corners for AddQuad, which drops the
 * quad, forwards it whole or cuts it. Upright quads are cut by ClipParam along their two edges;
 * others go through AddPolygon. The clip is read on each call, so SetClip has to come before the
 * quads it should affect.
 */
#include "engine/ui/ui_painter.h"

#include <cmath>

namespace qv::ui {
namespace {

constexpr float kEps = 1e-3f;

bool AxisAligned(glm::vec2 d) { return std::abs(d.x) < kEps || std::abs(d.y) < kEps; }

// The parameter range [t0, t1] of 0..1 along `d` from `o` that stays inside [lo, hi] on one axis.
bool ClipParam(float o, float d, float lo, float hi, float& t0, float& t1) {
  // Dividing by a near-zero extent is avoided here: the edge is kept whole or rejected by its
  // start alone.
  if (std::abs(d) < kEps) {
    t0 = 0, t1 = 1;
    return o >= lo && o <= hi;
  }
  // With o = 100, d = -100 and bounds 0 to 50, a = 1 and b = 0.5; the swap gives the range 0.5 to
  // 1, so edges may run backwards.
  float a = (lo - o) / d, b = (hi - o) / d;
  if (a > b) std::swap(a, b);
  t0 = std::max(0.0f, a);
  t1 = std::min(1.0f, b);
  return t1 - t0 > 1e-6f;
}

}  // namespace

UiPainter::UiPainter(DrawList& list, glm::vec2 screenSize) : list_(list), screen_(screenSize) {}

Rect UiPainter::Bounds() const {
  Rect screen(0, 0, screen_.x, screen_.y);
  return clip_ ? clip_->Intersect(screen) : screen;
}

void UiPainter::AddRect(Texture* texture, const glm::mat4& m, const Rect& r, const UvRect& uv,
                        Color32 color, float rasterScale) {
  // glm stores columns first: columns 0 and 1 hold the axes, column 3 the translation. Z is
  // dropped.
  auto at = [&](float x, float y) {
    return glm::vec2(m[0][0] * x + m[1][0] * y + m[3][0], m[0][1] * x + m[1][1] * y + m[3][1]);
  };
  std::array<glm::vec2, 4> screen = {at(r.xMin(), r.yMin()), at(r.xMax(), r.yMin()),
                                     at(r.xMax(), r.yMax()), at(r.xMin(), r.yMax())};
  std::array<glm::vec2, 4> uvs = {uv.bottomLeft, glm::vec2(uv.topRight.x, uv.bottomLeft.y),
                                  uv.topRight, glm::vec2(uv.bottomLeft.x, uv.topRight.y)};
  AddQuad(texture, screen, uvs, color, rasterScale);
}

void UiPainter::AddQuad(Texture* texture, const std::array<glm::vec2, 4>& p,
                        const std::array<glm::vec2, 4>& uv, Color32 color, float rasterScale) {
  if (color.a == 0) return;
  Rect b = Bounds();
  if (b.empty()) return;
  glm::vec2 lo = p[0], hi = p[0];
  for (const auto& q : p) lo = glm::min(lo, q), hi = glm::max(hi, q);
  if (hi.x <= b.xMin() || lo.x >= b.xMax() || hi.y <= b.yMin() || lo.y >= b.yMax()) return;
  if (lo.x >= b.xMin() && hi.x <= b.xMax() && lo.y >= b.yMin() && hi.y <= b.yMax()) {
    list_.AddQuad(texture, p, uv, color, rasterScale);
    ++quads_;
    return;
  }

  // The cut below never reads p[2] or uv[2] but takes them as corner 0 plus both edges, so it
  // needs a parallelogram.
  glm::vec2 e = p[1] - p[0], f = p[3] - p[0];
  glm::vec2 ue = uv[1] - uv[0], uf = uv[3] - uv[0];
  if (AxisAligned(e) && AxisAligned(f)) {
    // Cut in the quad's own parameters so the corner order (and so the
    // raster scale the draw list picks from it) stays as it was.
    int ae = std::abs(e.x) >= std::abs(e.y) ? 0 : 1;
    // After a quarter turn e runs along y, so t is cut against the y bounds and s against x.
    int af = 1 - ae;
    float t0, t1, s0, s1;
    if (!ClipParam(p[0][ae], e[ae], b.min()[ae], b.max()[ae], t0, t1)) return;
    if (!ClipParam(p[0][af], f[af], b.min()[af], b.max()[af], s0, s1)) return;
    auto pt = [&](float t, float s) { return p[0] + e * t + f * s; };
    auto tex = [&](float t, float s) { return uv[0] + ue * t + uf * s; };
    list_.AddQuad(texture, {pt(t0, s0), pt(t1, s0), pt(t1, s1), pt(t0, s1)},
                  {tex(t0, s0), tex(t1, s0), tex(t1, s1), tex(t0, s1)}, color, rasterScale);
    ++quads_;
    return;
  }
  AddPolygon(texture, p.data(), uv.data(), 4, color, rasterScale);
}

void UiPainter::AddPolygon(Texture* texture, const glm::vec2* pts, const glm::vec2* uvs, int n,
                           Color32 color, float rasterScale) {
  // Sutherland-Hodgman against the four sides of the bounds.
  struct V {
    glm::vec2 p, uv;
  };
  // A convex polygon gains at most one corner per side, so a quad ends with eight at most.
  std::array<V, 12> a{}, out{};
  int count = n;
  for (int i = 0; i < n; ++i) a[i] = {pts[i], uvs[i]};
  Rect b = Bounds();
  for (int side = 0; side < 4 && count > 0; ++side) {
    int axis = side / 2;
    bool keepAbove = side % 2 == 0;
    float edge = keepAbove ? b.min()[axis] : b.max()[axis];
    auto inside = [&](const V& v) { return keepAbove ? v.p[axis] >= edge : v.p[axis] <= edge; };
    int m = 0;
    for (int i = 0; i < count; ++i) {
      const V& cur = a[i];
      const V& prev = a[(i + count - 1) % count];
      bool ci = inside(cur), pi = inside(prev);
      if (ci != pi) {
        // One end is inside and the other is not, so the divisor is not zero. With the edge at 0,
        // prev at -10 and cur at 30, t is 0.25, for the uv as well.
        float t = (edge - prev.p[axis]) / (cur.p[axis] - prev.p[axis]);
        if (m < int(out.size()))
          out[m++] = {prev.p + (cur.p - prev.p) * t, prev.uv + (cur.uv - prev.uv) * t};
      }
      if (ci && m < int(out.size())) out[m++] = cur;
    }
    a = out;
    count = m;
  }
  // A fan of triangles, each a quad with its last corner doubled.
  for (int i = 1; i + 1 < count; ++i) {
    list_.AddQuad(texture, {a[0].p, a[i].p, a[i + 1].p, a[i + 1].p},
                  {a[0].uv, a[i].uv, a[i + 1].uv, a[i + 1].uv}, color, rasterScale);
    ++quads_;
  }
}

}  // namespace qv::ui
