/*
 * Checks and converts the text that web requests carry. Form bodies are split into fields and
 * percent-decoded, and a field is then looked up by name in the decoded list. Nicknames are
 * decoded to code points and tested rule by rule, giving a Chinese refusal text that can be
 * swapped for its English counterpart by exact match. The remaining helpers test the shape of
 * identifiers and escape text for HTML. Nothing is remembered between calls, and bad input is
 * reported through the return value.
 */
#include "server/http/http_text.h"

#include <cstdint>

#include "server/storage/nickname.h"

namespace qv::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(std::string_view text, std::vector<char32_t>& out) {
  // On failure `out` keeps the code points decoded before the bad byte, so use it only after true.
  // The bytes E2 82 AC give 2, then 0x82, then 0x20AC.
  std::size_t i = 0;
  while (i < text.size()) {
    auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      // The text ends in the middle of a sequence.
      if (i + k >= text.size()) return false;
      auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // `min` is the smallest value that needs this many bytes. C0 AF decodes to 0x2F, below 0x80,
    // so it is refused as overlong.
    if (extra > 0 && cp < min) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += extra + 1;
  }
  return true;
}

// Unicode White_Space.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Control characters, plus the line separators and direction overrides that
// would let one name reorder or break the rows around it in a ranking.
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both hex digits must be present: "%4" fails here, while "%41" goes on to give 4 * 16 + 1 =
      // 65, 'A'.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Any byte can result, including zero or broken UTF-8, so the decoded text still needs its
      // own checks.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Splitting comes before decoding, so an escaped separator stays inside its value: "a=1%262" gives
// a = "1&2". One bad escape rejects the whole body, and repeated names are all kept in order.
std::optional<FormFields> ParseForm(std::string_view body) {
  FormFields fields;
  while (!body.empty()) {
    std::size_t amp = body.find('&');
    std::string_view part = body.substr(0, amp);
    // Without the npos test, npos + 1 would wrap to 0 and the last part would be parsed forever.
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    auto name = PercentDecode(part.substr(0, eq), true);
    // A part without '=' becomes a name with an empty value.
    auto value = PercentDecode(
        eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), true);
    if (!name || !value) return std::nullopt;
    fields.emplace_back(std::move(*name), std::move(*value));
  }
  return fields;
}

// An empty result means either absent or repeated; `duplicate` tells them apart. It is only ever
// set to true, so the caller must start it at false.
std::optional<std::string> FormValue(const FormFields& fields, std::string_view name,
                                     bool& duplicate) {
  std::optional<std::string> found;
  for (const auto& [key, value] : fields) {
    if (key != name) continue;
    if (found) {
      duplicate = true;
      return std::nullopt;
    }
    found = value;
  }
  return found;
}

// Returns the refusal text, or nullopt for an acceptable name. The first rule broken decides the
// message.
std::optional<std::string> NicknameRefusal(std::string_view nickname) {
  if (nickname.empty()) return "昵称不能为空";
  std::vector<char32_t> cps;
  if (!DecodeUtf8(nickname, cps)) return "昵称含有无效字符";
  // `cps` has at least one entry here, since the name was not empty and decoded fully.
  if (IsWhiteSpace(cps.front()) || IsWhiteSpace(cps.back())) return "昵称首尾不能有空格";
  for (char32_t c : cps) {
    if (IsControl(c)) return "昵称不能包含控制字符";
    // The game renders <color=…> markup in every text it shows.
    if (c == '<' || c == '>') return "昵称不能包含尖括号<>";
    if (IsInvisibleInNickname(c)) return "昵称不能包含不可见字符";
  }
  // Counts code points, not bytes: twelve Chinese characters pass although they take 36 bytes.
  if (cps.size() > 12) return "昵称不能超过12个字";
  return std::nullopt;
}

// The Chinese text is the lookup key, so rewording a message elsewhere without changing this table
// leaves it untranslated. The result may view the caller's own text, which must outlive it.
std::string_view InLanguage(std::string_view chinese, std::string_view lang) {
  if (lang != "en") return chinese;
  static const std::pair<std::string_view, std::string_view> kEnglish[] = {
      {"昵称不能为空", "The nickname is empty"},
      {"昵称含有无效字符", "The nickname has invalid characters"},
      {"昵称首尾不能有空格", "No spaces at the start or end"},
      {"昵称不能包含控制字符", "No control characters"},
      {"昵称不能包含尖括号<>", "No angle brackets <>"},
      {"昵称不能包含不可见字符", "No invisible characters"},
      {"昵称不能超过12个字", "At most 12 characters"},
      {"该昵称已被使用，请换一个", "That nickname is taken, try another"},
      {"昵称只能修改一次", "You can rename only once"},
      {"已达今日分享上限", "Today's share limit is reached"},
      {"请求参数错误", "Bad request"},
      {"服务器内部错误，请稍后再试", "Server error, try again later"},
      {"用户不存在", "Unknown player"},
      {"不支持的内容类型", "Unsupported content type"},
      {"请求方法不支持", "Method not allowed"},
      {"分享链接无效", "This share link is not valid"},
  };
  for (const auto& [zh, en] : kEnglish)
    if (zh == chinese) return en;
  return chinese;
}

bool IsDigits(std::string_view text, std::size_t minLength, std::size_t maxLength) {
  if (text.size() < minLength || text.size() > maxLength) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The length test runs first, so front() never sees empty text. Accepts 100000 to 999999.
bool IsUserId(std::string_view text) { return IsDigits(text, 6, 6) && text.front() != '0'; }

bool IsUidShape(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  // Leaves printable ASCII without the space; bytes of 0x80 and up fail whether char is signed or
  // not.
  for (char c : text)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// Empty text passes, unlike in IsUidShape. The accepted characters are those a URL can carry
// unescaped.
bool IsTokenShape(std::string_view text) {
  if (text.size() > 256) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '~' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Both quote characters are escaped, so the result also fits inside a quoted attribute. Apply it
// once: a second pass turns "&lt;" into "&amp;lt;".
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace qv::server
