#pragma once
// RichText: the colour markup of UI texts, as Unity's rich text writes it.
//
//   "获得金币: <color=#FF8E00>30</color>"      → "获得金币: " plain, "30" orange
//   "<color=red>a<color=#00FF00>b</color>c</color>" → a red, b green, c red
//
// Colours are names (red, green, blue, white, black, yellow, orange, grey,
// gray, cyan, magenta, purple, brown, lime, navy, teal, olive, maroon,
// silver, aqua, fuchsia, darkblue, lightblue), #RRGGBB or #RRGGBBAA. A tag
// that does not parse, an opening tag never closed and a closing tag never
// opened are shown as the text they are.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"

namespace qv::ui {

/// A stretch of text in one colour; no colour means the Text's own.
struct TextRun {
  std::string text;
  std::optional<Color> color;
  bool operator==(const TextRun&) const = default;
};

class RichText {
 public:
  /// The runs of a marked-up text, in order; adjacent runs of one colour are merged.
  static std::vector<TextRun> Parse(std::string_view markup);
  /// The shown text without the tags that apply.
  static std::string Strip(std::string_view markup);
  /// A colour by its markup name (lower case, as Unity lists them); nullopt if unknown.
  static std::optional<Color> NamedColor(std::string_view name);
};

}  // namespace qv::ui
