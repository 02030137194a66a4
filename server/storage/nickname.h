#pragma once
// Nickname rules shared by both storage backends.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::server {

/// The key two nicknames clash on: ASCII A–Z and fullwidth Ａ–Ｚ (what a
/// Chinese input method types in full-width mode) fold to lower case; every
/// other byte compares exactly. Bytes that are not valid UTF-8 pass through.
std::string FoldNickname(std::string_view nickname);

/// "弓手" and the number: the default name a new identity is offered.
std::string DefaultNickname(std::int64_t number);

}  // namespace qv::server
