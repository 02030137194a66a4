/*
 * Breaks styled runs of text into measured lines. Build decodes the runs into one stream of glyphs
 * that remember their run and advance, collects them in a pending line, and tracks the last index
 * where that line may break. When a glyph does not fit, the line is cut there and the remainder
 * carried over. EmitLine then regroups the glyphs into one piece per stretch of a run.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <string_view>

#include "engine/ui/utf8.h"

namespace qv::ui {
namespace {

struct Glyph {
  char32_t c;
  int run;
  float advance;
};

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool In(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// Characters that must not start a line, and those that must not end one.
bool NoBreakBefore(char32_t c) {
  return In(c, U"，。、；：？！）》」』】〉〕”’…—～·％,.;:?!)]}>%ー々ゝゞ");
}
bool NoBreakAfter(char32_t c) { return In(c, U"（《「『【〈〔“‘([{<"); }

// The order of the tests matters: a space never starts a line, so it stays with the text before
// it, and a break after a space wins over the punctuation rules.
bool BreakAllowed(char32_t before, char32_t after) {
  if (IsSpace(after)) return false;
  if (IsSpace(before)) return true;
  if (NoBreakBefore(after) || NoBreakAfter(before)) return false;
  return IsCjk(before) || IsCjk(after);
}

void EmitLine(std::vector<Glyph> glyphs, TextLayout& out) {
  while (!glyphs.empty() && IsSpace(glyphs.back().c)) glyphs.pop_back();
  TextLine line;
  float x = 0;
  for (const Glyph& g : glyphs) {
    // x is still the pen position before this glyph, so it becomes the left edge of the new piece.
    if (line.pieces.empty() || line.pieces.back().run != g.run)
      line.pieces.push_back({g.run, {}, x, 0});
    Utf8::Append(line.pieces.back().text, g.c);
    line.pieces.back().width += g.advance;
    x += g.advance;
  }
  line.width = x;
  out.lines.push_back(std::move(line));
}

float Width(const std::vector<Glyph>& g) {
  float w = 0;
  for (const auto& x : g) w += x.advance;
  return w;
}

int LastBreak(const std::vector<Glyph>& g) {
  // Stops at index 1, since a break at 0 would leave an empty line; with fewer than two glyphs the
  // result is -1.
  for (size_t k = g.size(); k-- > 1;)
    if (BreakAllowed(g[k - 1].c, g[k].c)) return int(k);
  return -1;
}

}  // namespace

TextLayout TextLayout::Build(std::span<const TextRun> runs, TextMeasurer& m, float wrapWidth,
                             float lineSpacing) {
  TextLayout out;
  out.fontHeight = m.FontHeight();
  out.lineStep = m.LineHeight() * lineSpacing;
  bool wrap = wrapWidth > 0;

  std::vector<Glyph> line;
  float width = 0;
  int breakAt = -1;  // index in `line` before which the line may break
  bool any = false;
  for (size_t r = 0; r < runs.size(); ++r) {
    std::string_view s = runs[r].text;
    for (size_t i = 0; i < s.size();) {
      char32_t c = Utf8::Next(s, i);
      any = true;
      if (c == '\r') continue;
      if (c == '\n') {
        EmitLine(std::move(line), out);
        line.clear();
        width = 0;
        breakAt = -1;
        continue;
      }
      if (c == '\t') c = ' ';
      Glyph g{c, int(r), m.Advance(c)};
      if (!line.empty() && BreakAllowed(line.back().c, c)) breakAt = int(line.size());
      // With 10-unit glyphs and a wrap width of 50, "ab cdef" overflows at e: "ab" is emitted with
      // width 20, and "cd" is carried over before e and f join it. An empty line accepts any
      // glyph, which ends the loop even when one glyph is wider than the wrap width.
      while (wrap && !IsSpace(c) && !line.empty() && width + g.advance > wrapWidth) {
        if (breakAt > 0) {
          std::vector<Glyph> rest(line.begin() + breakAt, line.end());
          line.resize(size_t(breakAt));
          EmitLine(std::move(line), out);
          line = std::move(rest);
        } else {
          EmitLine(std::move(line), out);
          line.clear();
        }
        width = Width(line);
        breakAt = LastBreak(line);
        if (!line.empty() && BreakAllowed(line.back().c, c)) breakAt = int(line.size());
      }
      line.push_back(g);
      width += g.advance;
    }
  }
  // Empty input yields no lines, while text ending in '\n' yields a final empty one.
  if (any) EmitLine(std::move(line), out);
  return out;
}

float TextLayout::MaxWidth() const {
  float w = 0;
  for (const auto& l : lines) w = std::max(w, l.width);
  return w;
}

float TextLayout::Height(size_t count) const {
  count = std::min(count, lines.size());
  // With fontHeight 20 and lineStep 24, three lines take 20 + 2 * 24 = 68.
  return count == 0 ? 0.0f : fontHeight + float(count - 1) * lineStep;
}

}  // namespace qv::ui
