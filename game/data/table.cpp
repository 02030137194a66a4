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

std::vector<std::string_view> TableBase::SplitLines(std::string_view text) {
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
  size_t n = 1;
  for (char c : line)
    if (c == ',') ++n;
  return n;
}

}  // namespace qv::game
