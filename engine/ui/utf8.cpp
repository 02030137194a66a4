/*
 * Decodes and encodes UTF-8 one code point at a time. Length, Prefix and PopBack all step with
 * Next, so they agree on where a character ends, even in malformed text.
 */
#include "engine/ui/utf8.h"

namespace qv::ui {

// Needs i below s.size(). The lead byte gives the length and top bits, and each following byte
// adds six: E2 82 AC goes 2, 130, 8364, which is U+20AC.
char32_t Utf8::Next(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t extra;
  char32_t c;
  if ((b & 0xE0) == 0xC0)
    extra = 1, c = b & 0x1F;
  else if ((b & 0xF0) == 0xE0)
    extra = 2, c = b & 0x0F;
  else if ((b & 0xF8) == 0xF0)
    extra = 3, c = b & 0x07;
  else
    extra = 0, c = 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k <= extra; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is read afresh next
      // time.
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  i += extra + 1;
  return c;
}

void Utf8::Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

size_t Utf8::Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) Next(s, i);
  return n;
}

bool Utf8::PopBack(std::string& s) {
  if (s.empty()) return false;
  // Step back over continuation bytes to the lead byte, but never more than a character's worth.
  size_t i = s.size() - 1;
  int steps = 0;
  while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i, ++steps;
  size_t at = i;
  char32_t c = Next(s, at);
  // A broken tail: drop a single byte.
  if (c == 0xFFFD && at != s.size()) i = s.size() - 1;
  s.erase(i);
  return true;
}

// The result views the caller's memory and must not outlive it; a count past the end returns
// everything.
std::string_view Utf8::Prefix(std::string_view s, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < s.size(); ++n) Next(s, i);
  return s.substr(0, i);
}

}  // namespace qv::ui
