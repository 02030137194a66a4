#pragma once
// FontCache: the UI font (SDL_ttf) at every pixel size in use, and the
// textures of rendered glyph runs.
//
// The font file comes from the configuration, `ui.fontFile` (default
// Debian's wqy-microhei, which covers Latin and CJK) with face `ui.fontIndex`.
// Runs are rendered once in white and tinted when drawn, so one texture
// serves a run in every colour; the least recently used runs are dropped
// beyond a pixel budget. Bold is the regular face over a stroke of itself,
// so a bold run's texture reaches OutlinePad pixels past the run's box on
// every side. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/texture.h"
#include "engine/ui/text_layout.h"

namespace qv::ui {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class FontCache {
 public:
  static FontCache& Instance();
  ~FontCache();

  /// Measures text at a pixel size; null (logged once) without a usable font.
  TextMeasurer* Measurer(int pixelSize, FontStyle style);
  /// The run in white glyphs on transparent pixels; null for empty text or without a font.
  std::shared_ptr<Texture> RenderRun(int pixelSize, FontStyle style, std::string_view utf8);
  /// Pixels a run's texture reaches past the measured run on each side (bold's stroke).
  static int OutlinePad(int pixelSize, FontStyle style);

  /// Runs rendered since start (each a TTF render).
  uint64_t renderCount() const { return renders_; }
  size_t cachedRunCount() const { return runs_.size(); }
  /// Changes whenever Clear ran, so texts lay out again.
  uint64_t generation() const { return generation_; }
  /// Closes the fonts and forgets the runs (the font setting changed; tests).
  void Clear();

  /// Most run pixels kept.
  static constexpr size_t kRunPixelBudget = 16u << 20;
  static constexpr int kMaxPixelSize = 512;

 private:
  FontCache() = default;
  struct Face;
  Face* GetFace(int pixelSize, FontStyle style);
  /// The run's pixels (white glyphs, bold's stroke under them); null when it cannot be drawn.
  SDL_Surface* RenderSurface(int pixelSize, FontStyle style, const std::string& utf8);

  std::unordered_map<uint32_t, std::unique_ptr<Face>> faces_;
  struct Run {
    std::shared_ptr<Texture> texture;
    uint64_t lastUse = 0;
    size_t pixels = 0;
  };
  std::unordered_map<std::string, Run> runs_;
  size_t runPixels_ = 0;
  uint64_t clock_ = 0;
  uint64_t renders_ = 0;
  uint64_t generation_ = 1;
  bool ttfReady_ = false;
  bool failed_ = false;
};

}  // namespace qv::ui
