#pragma once
// TextLayout: breaks runs of text into lines.
//
// Lines break at '\n' and, with a wrap width, where the text allows it:
// after a space in Latin text, and between any two CJK characters (or a
// CJK character and its neighbour), except before closing punctuation
// (，。！？、：；）》」 …) and after opening punctuation (（《「 “…). A word
// wider than the line is cut between characters. Spaces at a break hang
// off the end of the line and do not count in its width.
//
// Widths are in the measurer's units (pixels of the font size used).

#include <span>
#include <string>
#include <vector>

#include "engine/ui/rich_text.h"

namespace qv::ui {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  /// Horizontal advance of one character.
  virtual float Advance(char32_t c) = 0;
  /// Distance from one line's top to the next at line spacing 1.
  virtual float LineHeight() = 0;
  /// Height of one rendered line of glyphs.
  virtual float FontHeight() = 0;
};

struct TextLine {
  /// A stretch of one run on the line.
  struct Piece {
    int run = 0;
    std::string text;
    float x = 0;
    float width = 0;
  };
  std::vector<Piece> pieces;
  float width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines;
  float lineStep = 0;  ///< line height times the line spacing
  float fontHeight = 0;

  /// Lays out `runs`; wrapWidth <= 0 breaks at '\n' only.
  static TextLayout Build(std::span<const TextRun> runs, TextMeasurer& measurer, float wrapWidth,
                          float lineSpacing);

  float MaxWidth() const;
  /// Height of the first `count` lines.
  float Height(size_t count) const;
  float Height() const { return Height(lines.size()); }
};

}  // namespace qv::ui
