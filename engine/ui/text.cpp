/*
 * Draws a label in two cached stages. Populate takes the scale from the world matrix, asks Place
 * for positioned runs in pixels and turns them into quads with the current colour. Place chooses
 * the font size, gets the line layout from Measure, then aligns the lines and has their runs
 * rendered; the preferred sizes need Measure alone. Both stages compare their stored inputs on
 * each call, so changing a public field needs no explicit invalidation. The text scale and the
 * translator are shared by all texts.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_painter.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(Text)

namespace {

uint64_t gLayoutCount = 0;

// Length of the transformed y axis, so rotation does not change it: at scale 2 a quarter turn
// makes the column (-2, 0), which still gives 2. The x scale is not looked at.
float ScaleOf(const glm::mat4& m) { return std::sqrt(m[1][0] * m[1][0] + m[1][1] * m[1][1]); }

// An unrotated, unmirrored matrix with equal x and y scale: text can sit on whole pixels.
bool PixelAligned(const glm::mat4& m) {
  return std::abs(m[0][1]) < 1e-4f && std::abs(m[1][0]) < 1e-4f && m[0][0] > 0 && m[1][1] > 0 &&
         std::abs(m[0][0] - m[1][1]) < 1e-4f * m[1][1];
}

}  // namespace

Text::Text() { color = Color::FromBytes(50, 50, 50); }

uint64_t Text::layoutCount() { return gLayoutCount; }

// Falls back to 1 for a collapsed transform because the preferred sizes divide by the result.
float Text::PixelScale() const {
  float s = ScaleOf(transform()->localToWorldMatrix());
  return s > 1e-6f ? s : 1.0f;
}

// Lays the text out at px pixels, or returns a kept layout; a wrap of 0 means no wrapping. Returns
// null when the font has no measurer. The pointer leads into one of three slots that later calls
// may overwrite, so finish with it before measuring again.
const Text::Measured* Text::Measure(int px, float wrap) {
  FontCache& fonts = FontCache::Instance();
  uint64_t gen = fonts.generation();
  const std::string& shown = shownText();
  ++measureClock_;
  for (auto& m : measured_) {
    if (m.valid && m.px == px && m.wrap == wrap && m.style == fontStyle &&
        m.lineSpacing == lineSpacing && m.richText == supportRichText && m.generation == gen &&
        m.text == shown) {
      m.lastUse = measureClock_;
      return &m;
    }
  }
  TextMeasurer* measurer = fonts.Measurer(px, fontStyle);
  if (!measurer) return nullptr;
  // Takes an unused slot if there is one, else the least recently used: with last uses 7, 5 and 9
  // the second slot is replaced.
  Measured* slot = &measured_[0];
  for (auto& m : measured_)
    if (!m.valid || m.lastUse < slot->lastUse) slot = &m;
  slot->text = shown;
  slot->richText = supportRichText;
  slot->px = px;
  slot->style = fontStyle;
  slot->wrap = wrap;
  slot->lineSpacing = lineSpacing;
  slot->generation = gen;
  // With markup off the whole string is a single run without a colour. The runs are kept beside
  // the layout because Place looks up each piece's colour by run index.
  slot->runs = supportRichText ? RichText::Parse(shown) : std::vector<TextRun>{{shown, std::nullopt}};
  slot->layout = TextLayout::Build(slot->runs, *measurer, wrap, lineSpacing);
  slot->lastUse = measureClock_;
  slot->valid = true;
  ++gLayoutCount;
  return slot;
}

namespace {
float gTextScale = 1.0f;
Text::Translator gTranslator;
uint64_t gTranslatorGeneration = 1;
}  // namespace

void Text::SetTranslator(Translator translator) {
  gTranslator = std::move(translator);
  ++gTranslatorGeneration;
}
// Only marks the kept translations as stale; each text asks the translator again at its next
// shownText. Place and Measure compare the resulting string, so a text whose translation comes out
// the same keeps its layout.
void Text::RetranslateAll() { ++gTranslatorGeneration; }

const std::string& Text::shownText() {
  bool translate = translatable && gTranslator;
  if (!translate) return text;
  if (!shownTranslated_ || shownGeneration_ != gTranslatorGeneration || shownSource_ != text) {
    shownSource_ = text;
    shown_ = gTranslator(text);
    shownGeneration_ = gTranslatorGeneration;
    shownTranslated_ = true;
  }
  return shown_;
}

void Text::SetTextScale(float scale) { gTextScale = std::clamp(scale, 0.5f, 2.0f); }
float Text::textScale() { return gTextScale; }

// Works in pixels: width and height are the rect's size times scale, and positions count from its
// bottom-left corner. A new field that shapes the layout must go into both the comparison and the
// copy below, or changing it would leave the old placement on screen.
const Text::Placement& Text::Place(float scale, float width, float height) {
  Placement& p = placement_;
  uint64_t gen = FontCache::Instance().generation();
  const std::string& shown = shownText();
  if (p.valid && p.scale == scale && p.width == width && p.height == height &&
      p.fontSize == fontSize && p.style == fontStyle && p.lineSpacing == lineSpacing &&
      p.alignment == alignment && p.wrapMode == horizontalOverflow &&
      p.overflow == verticalOverflow && p.bestFit == resizeTextForBestFit &&
      p.minSize == resizeTextMinSize && p.maxSize == resizeTextMaxSize &&
      p.keepEnd == keepEndVisible_ && p.richText == supportRichText && p.generation == gen &&
      p.textScale == gTextScale &&
      p.text == shown)
    return p;

  p = Placement{};
  p.text = shown;
  p.richText = supportRichText;
  p.fontSize = fontSize;
  p.style = fontStyle;
  p.scale = scale;
  p.width = width;
  p.height = height;
  p.lineSpacing = lineSpacing;
  p.alignment = alignment;
  p.wrapMode = horizontalOverflow;
  p.overflow = verticalOverflow;
  p.bestFit = resizeTextForBestFit;
  p.minSize = resizeTextMinSize;
  p.maxSize = resizeTextMaxSize;
  p.keepEnd = keepEndVisible_;
  p.textScale = gTextScale;
  p.generation = gen;
  p.valid = true;

  // A field that keeps its end in view is one line, however long.
  bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap && !keepEndVisible_;
  // Kept above 0 because Measure takes 0 as no wrapping; a rect of zero width would otherwise show
  // its text unwrapped.
  float wrapWidth = wrap ? std::max(width, 1e-3f) : 0.0f;
  auto pxOf = [&](int size) { return std::max(1, int(std::lround(float(size) * scale))); };
  int size = fontSize;
  bool raised = gTextScale > 1.0f;
  if (resizeTextForBestFit || raised) {
    // The largest size that fits, by bisection over whole font sizes; a raised text
    // size looks for room between the laid-out size and the raised one.
    int lo = resizeTextForBestFit ? std::max(1, std::min(resizeTextMinSize, resizeTextMaxSize))
                                  : std::max(1, fontSize);
    // Without best fit, font size 14 at text scale 1.5 searches 14 to 21. With best fit only the
    // upper limit is raised, so sizes 10 to 40 become 10 to 60.
    int top = resizeTextForBestFit ? resizeTextMaxSize : fontSize;
    if (raised) top = int(std::lround(float(top) * gTextScale));
    int hi = std::max(lo, top);
    // Wrapped text is judged by height alone, with half a pixel of slack for rounding. A missing
    // measurer counts as fitting, which simply lets the search end.
    auto fits = [&](int s) {
      const Measured* m = Measure(pxOf(s), wrapWidth);
      if (!m) return true;
      return m->layout.Height() <= height + 0.5f && (wrap || m->layout.MaxWidth() <= width + 0.5f);
    };
    // The smallest size is the answer when nothing fits. If 17 is the largest that fits in 10 to
    // 40, the search tries 25, 17, 21, 19 and 18 and keeps 17.
    size = lo;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      if (fits(mid))
        size = mid, lo = mid + 1;
      else
        hi = mid - 1;
    }
  }
  // Measured again because the last size tried need not be the chosen one, and its slot may have
  // been reused.
  const Measured* m = Measure(pxOf(size), wrapWidth);
  if (!m) return p;
  const TextLayout& layout = m->layout;

  size_t count = layout.lines.size();
  if (verticalOverflow == VerticalWrapMode::Truncate)
    while (count > 1 && layout.Height(count) > height + 0.5f) --count;
  float blockHeight = count ? layout.Height(count) : layout.fontHeight;
  // Relies on the order of TextAnchor, three per row: MiddleRight is 5, giving h = 2 (right) and v
  // = 1 (middle).
  int h = int(alignment) % 3, v = int(alignment) / 3;
  // Heights run upward from the rect's bottom: a block of 40 centred in 100 has its top at 70 and
  // its bottom at 30.
  float blockTop = v == 0 ? height : v == 1 ? (height + blockHeight) * 0.5f : blockHeight;
  blockTop = std::round(blockTop);
  auto lineX = [&](float lineWidth) {
    float x = h == 0 ? 0.0f : h == 1 ? (width - lineWidth) * 0.5f : width - lineWidth;
    float caret = caretWidth_ * scale;
    // Leaves room for the caret after the text: a line of 180 with a caret of 2 in a width of 100
    // starts at -82, so the caret ends exactly at 100. The flag makes Populate clip what sticks
    // out.
    if (keepEndVisible_ && lineWidth + caret > width) {
      x = width - lineWidth - caret;
      p.overflowsWidth = true;
    }
    return std::round(x);
  };

  FontCache& fonts = FontCache::Instance();
  int px = pxOf(size);
  const float pad = float(FontCache::OutlinePad(px, fontStyle));
  for (size_t i = 0; i < count; ++i) {
    const TextLine& line = layout.lines[i];
    float x0 = lineX(line.width);
    // With blockTop 70, a line step of 20 and a font height of 16, the first line's bottom is at
    // 54 and the second's at 34.
    float bottom = blockTop - float(i) * layout.lineStep - layout.fontHeight;
    for (const auto& piece : line.pieces) {
      // Skipping blanks shifts nothing, as each piece carries its own x.
      if (piece.text.find_first_not_of(' ') == std::string::npos) continue;
      auto texture = fonts.RenderRun(px, fontStyle, piece.text);
      if (!texture) continue;
      p.pieces.push_back({texture, glm::vec2(x0 + piece.x - pad, bottom - pad),
                          glm::vec2(float(texture->width()), float(texture->height())),
                          m->runs[size_t(piece.run)].color});
    }
  }
  p.caretHeight = layout.fontHeight;
  // The caret follows the last line kept after truncation, not the last line of the text.
  if (count > 0) {
    const TextLine& last = layout.lines[count - 1];
    p.caret = {lineX(last.width) + last.width,
               blockTop - float(count - 1) * layout.lineStep - layout.fontHeight};
  } else {
    p.caret = {lineX(0), blockTop - layout.fontHeight};
  }
  return p;
}

void Text::Populate(UiPainter& painter, const GraphicContext& ctx) {
  float scale = ScaleOf(ctx.world);
  if (scale < 1e-6f) return;
  const Rect& r = ctx.rect;
  const Placement& p = Place(scale, r.width * scale, r.height * scale);
  const glm::mat4& m = ctx.world;
  bool aligned = PixelAligned(m);
  // Saved so it can be put back at the end; the narrower clip must not reach graphics drawn later.
  auto outer = painter.clip();
  if (p.overflowsWidth) {
    glm::vec2 a(m * glm::vec4(r.min(), 0, 1)), b(m * glm::vec4(r.max(), 0, 1));
    Rect own = Rect::MinMax(glm::min(a, b), glm::max(a, b));
    painter.SetClip(outer ? outer->Intersect(own) : own);
  }
  auto place = [&](Texture* texture, glm::vec2 pos, glm::vec2 size, Color32 c) {
    if (aligned) {
      // Whole pixels keep the glyphs as sharp as they were rendered.
      glm::vec2 bl(std::round(m[0][0] * (r.xMin() + pos.x / scale) + m[3][0]),
                   std::round(m[1][1] * (r.yMin() + pos.y / scale) + m[3][1]));
      glm::vec2 tr = bl + size * (m[1][1] / scale);
      painter.AddQuad(texture, {bl, glm::vec2(tr.x, bl.y), tr, glm::vec2(bl.x, tr.y)},
                      {glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(1, 0), glm::vec2(0, 0)}, c);
    } else {
      painter.AddRect(
          texture, m,
          Rect(r.xMin() + pos.x / scale, r.yMin() + pos.y / scale, size.x / scale, size.y / scale),
          UvRect{}, c);
    }
  };
  for (const Piece& piece : p.pieces) {
    Color c = color;
    // Markup replaces the colour but not the fade: a tag alpha of 0.8 under a text alpha of 0.5
    // gives 0.4.
    if (piece.color)
      c = Color(piece.color->r, piece.color->g, piece.color->b, piece.color->a * color.a);
    place(piece.texture.get(), piece.position, piece.size, VertexColor(c, ctx.alpha));
  }
  if (caretVisible_)
    place(nullptr, p.caret,
          glm::vec2(std::max(1.0f, std::round(caretWidth_ * scale)), p.caretHeight),
          VertexColor(caretColor_, ctx.alpha));
  painter.SetClip(outer);
}

// Rounded up in pixels before dividing, so the width is never short of the line: 100.2 pixels at
// scale 2 give 50.5. Uses fontSize as set, without best fit or the text scale.
float Text::preferredWidth() {
  float scale = PixelScale();
  const Measured* m = Measure(std::max(1, int(std::lround(float(fontSize) * scale))), 0.0f);
  return m ? std::ceil(m->layout.MaxWidth()) / scale : 0.0f;
}

// Wraps to the rect's present width, so the width has to be settled before this is read.
float Text::preferredHeight() {
  float scale = PixelScale();
  float wrap = 0.0f;
  if (horizontalOverflow == HorizontalWrapMode::Wrap)
    if (RectTransform* rt = rectTransform()) wrap = std::max(rt->rect().width * scale, 1e-3f);
  const Measured* m = Measure(std::max(1, int(std::lround(float(fontSize) * scale))), wrap);
  return m ? std::ceil(m->layout.Height()) / scale : 0.0f;
}

void Text::SetCaret(bool visible, Color caretColor, float widthPixels) {
  caretVisible_ = visible;
  caretColor_ = caretColor;
  caretWidth_ = widthPixels;
}

void Text::Reflect(Reflector& r) {
  Graphic::Reflect(r);
  r.Field("text", text);
  r.Field("fontSize", fontSize);
  r.Field("fontStyle", fontStyle);
  r.Field("lineSpacing", lineSpacing);
  r.Field("supportRichText", supportRichText);
  r.Field("translatable", translatable);
  r.Field("alignment", alignment);
  r.Field("horizontalOverflow", horizontalOverflow);
  r.Field("verticalOverflow", verticalOverflow);
  r.Field("resizeTextForBestFit", resizeTextForBestFit);
  r.Field("resizeTextMinSize", resizeTextMinSize);
  r.Field("resizeTextMaxSize", resizeTextMaxSize);
}

}  // namespace qv::ui
