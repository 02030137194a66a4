#pragma once
// 8-bit RGBA colour: what vertices and captured pixels carry.

#include <cstdint>

#include "engine/core/color.h"

namespace qv {

struct Color32 {
  uint8_t r = 255, g = 255, b = 255, a = 255;

  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255)
      : r(r_), g(g_), b(b_), a(a_) {}
  explicit Color32(const Color& c) : r(c.R8()), g(c.G8()), b(c.B8()), a(c.A8()) {}

  Color ToColor() const { return Color::FromBytes(r, g, b, a); }
  bool operator==(const Color32&) const = default;
};

}  // namespace qv
