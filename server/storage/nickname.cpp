/*
 * Lowercases Latin capitals in place, byte by byte, so a folded key is as long as its nickname.
 */
#include "server/storage/nickname.h"

namespace qv::server {

std::string FoldNickname(std::string_view nickname) {
  std::string key(nickname);
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if (c >= 'A' && c <= 'Z') {
      key[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xEF && i + 2 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0xBC) {
      // U+FF21..U+FF3A is EF BC A1..BA; its lower case U+FF41..U+FF5A is EF BD 81..9A.
      auto last = static_cast<unsigned char>(key[i + 2]);
      if (last >= 0xA1 && last <= 0xBA) {
        // Fullwidth Ｂ, EF BC A2, becomes EF BD 82; `i` then skips the two bytes already handled.
        key[i + 1] = static_cast<char>(0xBD);
        key[i + 2] = static_cast<char>(last - 0xA1 + 0x81);
        i += 2;
      }
    }
  }
  return key;
}

std::string DefaultNickname(std::int64_t number) { return "弓手" + std::to_string(number); }

}  // namespace qv::server
