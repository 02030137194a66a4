#pragma once
// Text handling for the web side: form and query decoding, the nickname rules
// and the checks on the share service's fields. No I/O here.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::server {

/// Decodes %XX escapes (and '+' as a space when `plusIsSpace`). nullopt when
/// an escape is cut short or not hexadecimal.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

/// application/x-www-form-urlencoded pairs in the order sent; nullopt when
/// any part does not decode.
using FormFields = std::vector<std::pair<std::string, std::string>>;
std::optional<FormFields> ParseForm(std::string_view body);

/// The value of `name` when it occurs exactly once. `duplicate` is set when it
/// occurs more than once (which callers refuse rather than pick one).
std::optional<std::string> FormValue(const FormFields& fields, std::string_view name,
                                     bool& duplicate);

/// Why a nickname is refused (the player sees the Chinese text), or nullopt
/// when it may be stored as sent.
std::optional<std::string> NicknameRefusal(std::string_view nickname);

/// A reply text in the player's language: the form field "lang" = "en" asks for English;
/// anything else (or a text with no English) stays Chinese, as the game's texts are.
std::string_view InLanguage(std::string_view chinese, std::string_view lang);

/// The game's six-digit user id (100000-999999).
bool IsUserId(std::string_view text);
/// Only ASCII digits, between `minLength` and `maxLength` of them.
bool IsDigits(std::string_view text, std::size_t minLength, std::size_t maxLength);
/// Could be a UID the game service handed out: 1-128 printable ASCII characters, no space.
bool IsUidShape(std::string_view text);
/// Access tokens: at most 256 of [A-Za-z0-9._~-], possibly empty.
bool IsTokenShape(std::string_view text);

/// Escapes & < > " ' for HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace qv::server
