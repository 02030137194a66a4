/*
 * Splits text with colour tags into runs of a single colour. Tokenize finds the tags and pairs
 * them, Parse replays the tokens with a stack of colours, and Strip joins the text of the runs. A
 * malformed, unknown or unpaired tag comes out as ordinary text instead of failing the parse.
 * Tokens are views into the caller's markup, so that must stay alive while parsing; runs receive
 * copies.
 */
#include "engine/ui/rich_text.h"

#include <array>
#include <utility>

namespace qv::ui {
namespace {

struct Token {
  enum Kind { Text, Open, Close } kind;
  std::string_view source;  // the characters as written
  Color color;              // of an Open
  bool matched = false;
};

// Folds ASCII letters only; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<Color> ParseColorValue(std::string_view v) {
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (!v.empty() && v.front() == '#') {
    // The length includes the '#', so six or eight digits are accepted.
    if (v.size() != 7 && v.size() != 9) return std::nullopt;
    return Color::FromHex(v);
  }
  return RichText::NamedColor(v);
}

// Reads "<color=...>" or "</color>" at `at`; false when it is not a tag we know.
bool ReadTag(std::string_view s, size_t at, Token& t) {
  size_t close = s.find('>', at);
  if (close == std::string_view::npos) return false;
  std::string_view inner = s.substr(at + 1, close - at - 1);
  // An inner '<' means the one at `at` was literal text. In "1 < 2" followed by a tag, the first
  // '<' is refused here and the scan goes on to reach the real tag.
  if (inner.find('<') != std::string_view::npos) return false;
  t.source = s.substr(at, close - at + 1);
  if (EqualsNoCase(inner, "/color")) {
    t.kind = Token::Close;
    return true;
  }
  // More than six characters are needed, so an empty colour value is not a tag.
  if (inner.size() > 6 && EqualsNoCase(inner.substr(0, 6), "color=")) {
    auto c = ParseColorValue(inner.substr(6));
    if (!c) return false;
    t.kind = Token::Open;
    t.color = *c;
    return true;
  }
  return false;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t textStart = 0;
  auto flushText = [&](size_t end) {
    if (end > textStart) out.push_back({Token::Text, s.substr(textStart, end - textStart), {}});
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '<') continue;
    Token t{Token::Text, {}, {}};
    if (!ReadTag(s, i, t)) continue;
    flushText(i);
    out.push_back(t);
    // Stops on the tag's last character, because the loop's own increment steps past it.
    i += t.source.size() - 1;
    textStart = i + 1;
  }
  flushText(s.size());

  // Pair tags like brackets; whatever stays unpaired is shown as written.
  std::vector<size_t> open;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].kind == Token::Open) {
      open.push_back(i);
    } else if (out[i].kind == Token::Close && !open.empty()) {
      // A closing tag takes the latest open one. For red, blue and a single close, blue is paired
      // and the red tag is shown as text.
      out[open.back()].matched = out[i].matched = true;
      open.pop_back();
    }
  }
  return out;
}

}  // namespace

std::vector<TextRun> RichText::Parse(std::string_view markup) {
  std::vector<TextRun> runs;
  std::vector<Color> stack;
  auto append = [&](std::string_view text) {
    if (text.empty()) return;
    std::optional<Color> c = stack.empty() ? std::nullopt : std::optional<Color>(stack.back());
    // Neighbouring pieces of equal colour share a run, so an unpaired tag shown as text does not
    // split the words around it.
    if (!runs.empty() && runs.back().color == c)
      runs.back().text += text;
    else
      runs.push_back({std::string(text), c});
  };
  // Matched tags are properly nested, so each matched Close finds its own colour on top of the
  // stack, and popping brings back the enclosing one.
  for (const Token& t : Tokenize(markup)) {
    if (t.kind == Token::Text || !t.matched)
      append(t.source);
    else if (t.kind == Token::Open)
      stack.push_back(t.color);
    else
      stack.pop_back();
  }
  return runs;
}

std::string RichText::Strip(std::string_view markup) {
  std::string out;
  for (const auto& r : Parse(markup)) out += r.text;
  return out;
}

std::optional<Color> RichText::NamedColor(std::string_view name) {
  static const std::array<std::pair<std::string_view, const char*>, 23> kNames{{
      {"red", "#FF0000"},      {"green", "#008000"},     {"blue", "#0000FF"},
      {"white", "#FFFFFF"},    {"black", "#000000"},     {"yellow", "#FFFF00"},
      {"orange", "#FFA500"},   {"grey", "#808080"},      {"gray", "#808080"},
      {"cyan", "#00FFFF"},     {"magenta", "#FF00FF"},   {"purple", "#800080"},
      {"brown", "#A52A2A"},    {"lime", "#00FF00"},      {"navy", "#000080"},
      {"teal", "#008080"},     {"olive", "#808000"},     {"maroon", "#800000"},
      {"silver", "#C0C0C0"},   {"aqua", "#00FFFF"},      {"fuchsia", "#FF00FF"},
      {"darkblue", "#0000A0"}, {"lightblue", "#ADD8E6"},
  }};
  // The match ignores case. A name not listed gives nullopt, which makes ReadTag refuse the tag
  // and leaves it visible in the text.
  for (const auto& [n, hex] : kNames)
    if (EqualsNoCase(n, name)) return Color::FromHex(hex);
  return std::nullopt;
}

}  // namespace qv::ui
