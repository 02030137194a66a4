#pragma once
// Rect: an axis-aligned rectangle, x/y at its minimum corner (bottom-left, y up).

#include <algorithm>

#include <glm/vec2.hpp>

namespace qv::ui {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  static Rect MinMax(glm::vec2 lo, glm::vec2 hi) { return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}; }

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  glm::vec2 min() const { return {x, y}; }
  glm::vec2 max() const { return {x + width, y + height}; }
  glm::vec2 size() const { return {width, height}; }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool empty() const { return width <= 0 || height <= 0; }

  /// Half-open on the max side, as Unity's Rect.Contains.
  bool Contains(glm::vec2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
  bool Overlaps(const Rect& o) const {
    return o.xMax() > x && o.x < xMax() && o.yMax() > y && o.y < yMax();
  }
  /// The common part; empty (zero size) when they do not overlap.
  Rect Intersect(const Rect& o) const {
    glm::vec2 lo(std::max(x, o.x), std::max(y, o.y));
    glm::vec2 hi(std::min(xMax(), o.xMax()), std::min(yMax(), o.yMax()));
    if (hi.x <= lo.x || hi.y <= lo.y) return {lo.x, lo.y, 0, 0};
    return MinMax(lo, hi);
  }
  bool operator==(const Rect&) const = default;
};

}  // namespace qv::ui
