/*
 * Holds a colour as four plain floats and converts it to and from bytes. Construction, Lerp and
 * multiplication do not clamp, so channels can leave 0..1 in between; clamping happens only when a
 * channel is read as a byte.
 */
#pragma once
// RGBA colour with float channels in [0, 1].

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Blue() { return {0, 0, 1, 1}; }
  static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }

  /// "#RRGGBB" or "#RRGGBBAA" (the '#' optional); nullopt when malformed.
  static std::optional<Color> FromHex(std::string_view hex);
  static constexpr Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  uint8_t R8() const { return ToByte(r); }
  uint8_t G8() const { return ToByte(g); }
  uint8_t B8() const { return ToByte(b); }
  uint8_t A8() const { return ToByte(a); }

  // t is not limited: 1.5 between channels 0 and 1 gives 1.5.
  static Color Lerp(const Color& x, const Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
  }
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Compares floats exactly, so colours reached by different arithmetic may differ.
  bool operator==(const Color&) const = default;

 private:
  static uint8_t ToByte(float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    // Adding 0.5 before truncation rounds to nearest: 0.5 becomes 127.5, then 128.
    return uint8_t(v * 255.0f + 0.5f);
  }
};

}  // namespace qv
