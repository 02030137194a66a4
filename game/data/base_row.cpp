/*
 * Turns the text fields of table rows into numbers, lists, vectors and rectangles. The two
 * TryParse functions do the strict work: they trim, drop a plus sign and demand that the whole
 * field is a number. ToInt and ToFloat turn their failures into 0, and the list parsers build on
 * those after Split. Vectors and rectangles are then cut from the float list, so a bad part
 * becomes 0 without shifting its neighbours.
 */
#include "game/data/base_row.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qv::game {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A leading '+' is allowed, as designers' spreadsheets sometimes write one;
// from_chars itself only takes '-'.
std::string_view DropPlus(std::string_view s) {
  // "+5" becomes "5", while "+-5" and "++5" keep their plus so that from_chars rejects them
  // instead of reading a doubly signed number.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

}  // namespace

bool BaseRow::Convert(std::string_view) { return false; }

// The parts are views into `text`, so they are valid only as long as its characters are.
std::vector<std::string_view> BaseRow::Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool BaseRow::TryParseInt(std::string_view s, int& out) {
  s = DropPlus(TrimBlanks(s));
  if (s.empty()) return false;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Stopping early counts as failure, so "12a" is refused rather than read as 12; a value beyond
  // int's range sets ec. `out` is untouched on failure.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = value;
  return true;
}

bool BaseRow::TryParseFloat(std::string_view s, float& out) {
  s = DropPlus(TrimBlanks(s));
  if (s.empty()) return false;
  float value = 0;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // This libc++ (the web build's) has no floating-point from_chars; strtof reads
  // the same decimal forms in the C locale, which a page always has, and hex ones,
  // which from_chars's general format does not.
  if (s.find_first_of("xX") != std::string_view::npos) return false;
  // strtof needs a terminating null, which a string_view does not promise, hence the copy.
  std::string text(s);
  char* end = nullptr;
  // strtof reports range errors only through errno and never resets it, so an old ERANGE would
  // spoil a good number.
  errno = 0;
  value = std::strtof(text.c_str(), &end);
  if (errno == ERANGE || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
#else
  auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return false;
#endif
  out = value;
  return true;
}

int BaseRow::ToInt(std::string_view s) {
  int v = 0;
  return TryParseInt(s, v) ? v : 0;
}

float BaseRow::ToFloat(std::string_view s) {
  float v = 0;
  return TryParseFloat(s, v) ? v : 0.0f;
}

std::vector<int> BaseRow::ToListInt(std::string_view s) {
  std::vector<int> out;
  // Bad or empty parts keep their place: "1;;3" gives [1, 0, 3].
  for (auto part : Split(s, kListSeparator)) out.push_back(ToInt(part));
  return out;
}

std::vector<float> BaseRow::ToListFloat(std::string_view s) {
  std::vector<float> out;
  for (auto part : Split(s, kListSeparator)) out.push_back(ToFloat(part));
  return out;
}

glm::vec3 BaseRow::ToVector3(std::string_view s) {
  auto v = ToListFloat(s);
  // Pads short lists but never cuts long ones: "4;5" becomes 4, 5, 0, and the indexing below stays
  // in range.
  v.resize(std::max<size_t>(v.size(), 3), 0.0f);
  return {v[0], v[1], v[2]};
}

glm::vec2 BaseRow::ToVector2(std::string_view s) {
  glm::vec3 v = ToVector3(s);
  return {v.x, v.y};
}

Rect BaseRow::ToRect(std::string_view s) {
  auto v = ToListFloat(s);
  v.resize(std::max<size_t>(v.size(), 4), 0.0f);
  return {v[0], v[1], v[2], v[3]};
}

std::vector<glm::vec2> BaseRow::ToListVector2(std::string_view s) {
  auto v = ToListFloat(s);
  std::vector<glm::vec2> out;
  // With "1;2;3;4;5" the pairs start at 0 and 2; at 4 the test 6 <= 5 fails and the 5 is dropped.
  // An empty field, read as [0], gives no pairs.
  for (size_t i = 0; i + 2 <= v.size(); i += 2) out.emplace_back(v[i], v[i + 1]);
  return out;
}

std::vector<glm::vec3> BaseRow::ToListVector3(std::string_view s) {
  auto v = ToListFloat(s);
  std::vector<glm::vec3> out;
  for (size_t i = 0; i + 3 <= v.size(); i += 3) out.emplace_back(v[i], v[i + 1], v[i + 2]);
  return out;
}

std::vector<Rect> BaseRow::ToListRect(std::string_view s) {
  auto v = ToListFloat(s);
  std::vector<Rect> out;
  for (size_t i = 0; i + 4 <= v.size(); i += 4) out.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
  return out;
}

}  // namespace qv::game
