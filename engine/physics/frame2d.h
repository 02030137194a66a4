#pragma once
// Frame2D: the rigid 2D frame Box2D sees for a transform, and the helpers
// that convert between glm and Box2D. Internal to the physics module.
//
// A transform's frame is its world origin and the direction of its local y
// axis. Taking the angle from the y axis keeps a mirrored object (negative x
// scale, or turned half round about y) a proper rotation; the mirror itself
// goes into the shapes, which are mapped through the full matrix.

#include <cmath>

#include <box2d/box2d.h>
#include <glm/glm.hpp>

#include "engine/physics/collider2d.h"

namespace qv {

inline b2Vec2 ToB2(glm::vec2 v) { return {v.x, v.y}; }
inline glm::vec2 ToGlm(const b2Vec2& v) { return {v.x, v.y}; }

/// Angle wrapped into [-pi, pi].
inline float WrapPi(float a) { return std::remainder(a, 6.28318530717958647692f); }

/// Determinant of the matrix's xy block: negative when it draws mirrored.
inline float Det2(const glm::mat4& m) { return m[0][0] * m[1][1] - m[1][0] * m[0][1]; }

/// What decides a transform's frame: world x, y and the xy of its local y axis.
inline glm::vec4 Signature(const glm::mat4& m) { return {m[3][0], m[3][1], m[1][0], m[1][1]}; }

struct Frame2D {
  glm::vec2 p{0.0f};
  float angle = 0;
  float s = 0, c = 1;  // sine and cosine of angle
  /// World point into the frame's coordinates.
  glm::vec2 ToLocal(glm::vec2 w) const {
    glm::vec2 d = w - p;
    return {c * d.x + s * d.y, -s * d.x + c * d.y};
  }
};

/// Frame with a known angle (sine and cosine still from the matrix, no trigonometry).
inline Frame2D FrameOf(const glm::mat4& m, float knownAngle) {
  Frame2D f;
  f.p = {m[3][0], m[3][1]};
  glm::vec2 y(m[1][0], m[1][1]);
  float len2 = y.x * y.x + y.y * y.y;
  if (len2 > 1e-12f && std::isfinite(len2)) {
    float inv = 1.0f / std::sqrt(len2);
    f.s = -y.x * inv;
    f.c = y.y * inv;
  } else {
    // No y axis in the plane (scaled to zero, or turned edge-on): fall back on x.
    glm::vec2 x(m[0][0], m[0][1]);
    float lx = std::sqrt(x.x * x.x + x.y * x.y);
    if (lx > 1e-6f && std::isfinite(lx)) {
      f.c = x.x / lx;
      f.s = x.y / lx;
    }
  }
  f.angle = knownAngle;
  if (!std::isfinite(f.p.x) || !std::isfinite(f.p.y)) f.p = {0.0f, 0.0f};
  return f;
}

inline Frame2D FrameOf(const glm::mat4& m) {
  Frame2D f = FrameOf(m, 0.0f);
  f.angle = std::atan2(f.s, f.c);
  return f;
}

/// The map from a collider's local xy (matrix m) into a body frame.
inline ShapeMap MapInto(const glm::mat4& m, glm::vec2 p, float s, float c) {
  auto rot = [&](glm::vec2 v) { return glm::vec2(c * v.x + s * v.y, -s * v.x + c * v.y); };
  ShapeMap map;
  map.A = glm::mat2(rot({m[0][0], m[0][1]}), rot({m[1][0], m[1][1]}));
  map.t = rot({m[3][0] - p.x, m[3][1] - p.y});
  return map;
}
inline ShapeMap MapInto(const glm::mat4& m, const Frame2D& f) { return MapInto(m, f.p, f.s, f.c); }

/// Equal within float noise; a real change of scale or placement is far larger.
inline bool SameMap(const ShapeMap& a, const ShapeMap& b) {
  constexpr float kEps = 1e-4f;
  return std::abs(a.A[0][0] - b.A[0][0]) < kEps && std::abs(a.A[0][1] - b.A[0][1]) < kEps &&
         std::abs(a.A[1][0] - b.A[1][0]) < kEps && std::abs(a.A[1][1] - b.A[1][1]) < kEps &&
         std::abs(a.t.x - b.t.x) < kEps && std::abs(a.t.y - b.t.y) < kEps;
}

}  // namespace qv
