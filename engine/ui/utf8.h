#pragma once
// UTF-8 helpers for text entry and layout. Malformed bytes read as U+FFFD,
// one byte at a time, so any input can be walked without stalling.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::ui {

class Utf8 {
 public:
  /// The code point at `i`, advancing `i` past it.
  static char32_t Next(std::string_view s, size_t& i);
  static void Append(std::string& out, char32_t c);
  /// Number of code points.
  static size_t Length(std::string_view s);
  /// Removes the last code point (a whole multi-byte character); false when empty.
  static bool PopBack(std::string& s);
  /// The first `count` code points.
  static std::string_view Prefix(std::string_view s, size_t count);
};

}  // namespace qv::ui
