#pragma once
// Text: a label drawn with the UI font, with colour markup.
//
//   scoreText->text = "获得金币: <color=#FF8E00>30</color>";
//
// Glyphs are rendered at the size they cover on the screen (fontSize times
// the canvas scale), so text stays sharp at any resolution. The layout and
// the rendered runs are kept while nothing that shapes them changes — the
// text, font size and style, the rect's size, alignment, wrap and overflow
// modes, line spacing — so an unchanged label costs only its quads. Colour
// is not among them: runs are tinted when drawn, so a colour fade never
// lays the text out again.
//
// Texts wrap to the rect's width (horizontalOverflow Wrap) and drop lines
// that do not fit its height (verticalOverflow Truncate), but always show
// the first line. Best fit picks the largest size from resizeTextMinSize to
// resizeTextMaxSize at which the text fits.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_codecs.h"

namespace qv::ui {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Graphic {
  QV_COMPONENT(Text)

 public:
  Text();

  /// The player's text size, over every text (1 = as laid out). Above 1 a text grows
  /// toward fontSize × textScale only as far as its box has room, so nothing that fits
  /// at 1 overflows when it is raised.
  static void SetTextScale(float scale);
  static float textScale();

  /// Turns a text as written into the text shown (the player's language). Every text
  /// passes through it when laid out, so scenes and code keep the texts as written.
  using Translator = std::function<std::string(const std::string&)>;
  static void SetTranslator(Translator translator);
  /// Lays every text out again through the translator (after a language change).
  static void RetranslateAll();

  /// What is shown, markup included.
  std::string text;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1.0f;
  /// Reads <color=...> tags; off shows them as written.
  bool supportRichText = true;
  /// Passes through the translator; off for what the player typed.
  bool translatable = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;

  /// Width of the longest line unwrapped, and height of the text wrapped to the rect (canvas
  /// units).
  float preferredWidth() override;
  float preferredHeight() override;
  void Populate(UiPainter& painter, const GraphicContext& ctx) override;
  void Reflect(Reflector& r) override;

  /// The text as shown: translated unless translatable is off.
  const std::string& shownText();

  /// Layouts computed by all texts so far (an unchanged text adds none).
  static uint64_t layoutCount();

  /// The caret an InputField shows after the last character.
  void SetCaret(bool visible, Color caretColor, float widthPixels);
  /// Keeps the text on one line; wider than the rect, it shifts left to keep its end in view,
  /// clipped to the rect (single-line input fields).
  void SetKeepEndVisible(bool keep) { keepEndVisible_ = keep; }

 private:
  struct Measured {
    std::string text;
    bool richText = true;
    int px = 0;
    FontStyle style = FontStyle::Normal;
    float wrap = 0;
    float lineSpacing = 1;
    uint64_t generation = 0;
    std::vector<TextRun> runs;
    TextLayout layout;
    uint64_t lastUse = 0;
    bool valid = false;
  };
  struct Piece {
    std::shared_ptr<Texture> texture;
    glm::vec2 position{0.0f};  // bottom-left, pixels from the rect's bottom-left
    glm::vec2 size{0.0f};
    std::optional<Color> color;
  };
  struct Placement {
    // What shaped it.
    std::string text;
    bool richText = true;
    int fontSize = 0;
    FontStyle style = FontStyle::Normal;
    float scale = 0, width = 0, height = 0, lineSpacing = 1;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode wrapMode = HorizontalWrapMode::Wrap;
    VerticalWrapMode overflow = VerticalWrapMode::Truncate;
    bool bestFit = false, keepEnd = false;
    int minSize = 0, maxSize = 0;
    float textScale = 1;
    uint64_t generation = 0;
    bool valid = false;
    // The result.
    std::vector<Piece> pieces;
    glm::vec2 caret{0.0f};  // bottom of the caret, pixels from the rect's bottom-left
    float caretHeight = 0;
    bool overflowsWidth = false;
  };

  const Measured* Measure(int px, float wrap);
  const Placement& Place(float scale, float width, float height);
  float PixelScale() const;

  // The last translation, kept while the text and the translator stay the same.
  std::string shownSource_, shown_;
  uint64_t shownGeneration_ = 0;
  bool shownTranslated_ = false;

  Measured measured_[3];
  uint64_t measureClock_ = 0;
  Placement placement_;
  bool caretVisible_ = false;
  Color caretColor_ = Color::Black();
  float caretWidth_ = 1.0f;
  bool keepEndVisible_ = false;
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                 "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight")
QV_UI_ENUM_NAMES(HorizontalWrapMode, "Wrap", "Overflow")
QV_UI_ENUM_NAMES(VerticalWrapMode, "Truncate", "Overflow")
QV_UI_ENUM_NAMES(FontStyle, "Normal", "Bold", "Italic", "BoldAndItalic")
