/*
 * Parses hex digits in pairs into four bytes, with alpha preset to 255 so that six-digit input
 * comes out opaque, and lets FromBytes scale them; one bad digit rejects the whole text.
 */
#include "engine/core/color.h"

namespace qv {

std::optional<Color> Color::FromHex(std::string_view hex) {
  if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  uint8_t v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < hex.size(); i += 2) {
    int byte = 0;
    for (size_t k = i; k < i + 2; ++k) {
      char c = hex[k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return std::nullopt;
      byte = byte * 16 + d;
    }
    v[i / 2] = uint8_t(byte);
  }
  return FromBytes(v[0], v[1], v[2], v[3]);
}

}  // namespace qv
