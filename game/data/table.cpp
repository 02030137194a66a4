/*
 * Turns table bytes into text and back, and cuts text into lines and fields for
 * Table<T>::LoadData, which splits first and then counts the fields of a line before converting
 * it. No state is kept between calls.
 */
#include "game/data/table.h"

namespace qv::game {

std::string TableBase::Decrypt(std::vector<uint8_t> bytes) {
  for (auto& b : bytes) b = uint8_t(255 - b);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> TableBase::Encrypt(std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  for (auto& b : bytes) b = uint8_t(255 - b);
  return bytes;
}

std::string TableBase::SourceToTableText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.append(line);
    out.append("\r\n");
    start = end + 1;
  }
  return out;
}

std::vector<std::string_view> TableBase::SplitLines(std::string_view text) {
  // The views point into text, so the caller must keep it alive while using them.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

size_t TableBase::CountFields(std::string_view line) {
  // Starts at 1 because fields outnumber commas by one: "1,,3" has 3 fields and an empty line has
  // 1.
  size_t n = 1;
  for (char c : line)
    if (c == ',') ++n;
  return n;
}

}  // namespace qv::game
