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

/// The key two nicknames clash on as a player reads them: NFKC, case folded, mapped
/// to its confusable skeleton (ICU's spoof checker) and folded again, so "Robin",
/// "ＲＯＢＩＮ", "Rоbin" with a Cyrillic о and "R0bin" are one name. UTF-8 in and out;
/// bytes that are not valid UTF-8 count as U+FFFD.
std::string NicknameSkeleton(std::string_view nickname);

/// Characters a nickname may not hold because they show as nothing (or as a blank
/// that is not a space): format, control, private-use, unassigned and noncharacter
/// code points, the default-ignorable ones but for the variation selectors emoji use,
/// and blank fillers such as U+3164 and U+2800.
bool IsInvisibleInNickname(char32_t c);

/// "弓手" and the number: the default name a new identity is offered.
std::string DefaultNickname(std::int64_t number);

}  // namespace qv::server
