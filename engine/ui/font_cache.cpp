#include "engine/ui/font_cache.h"

#include <algorithm>
#include <vector>

#include <SDL2/SDL_ttf.h>

#include "engine/core/config.h"
#include "engine/core/load_work.h"
#include "engine/core/log.h"

namespace qv::ui {

namespace {
constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

struct FontCache::Face final : TextMeasurer {
  TTF_Font* font = nullptr;
  // Bold: the same face stroked by OutlinePad pixels, drawn under the regular glyphs.
  TTF_Font* outline = nullptr;
  std::unordered_map<char32_t, float> advances;
  float lineHeight = 0;
  float height = 0;

  ~Face() override {
    if (outline) TTF_CloseFont(outline);
    if (font) TTF_CloseFont(font);
  }
  float Advance(char32_t c) override {
    auto it = advances.find(c);
    if (it != advances.end()) return it->second;
    int minx, maxx, miny, maxy, adv = 0;
    if (TTF_GlyphMetrics32(font, Uint32(c), &minx, &maxx, &miny, &maxy, &adv) != 0) adv = 0;
    advances.emplace(c, float(adv));
    return float(adv);
  }
  float LineHeight() override { return lineHeight; }
  float FontHeight() override { return height; }
};

FontCache& FontCache::Instance() {
  static FontCache cache;
  return cache;
}

FontCache::~FontCache() {
  runs_.clear();
  faces_.clear();
  if (ttfReady_) TTF_Quit();
}

void FontCache::Clear() {
  runs_.clear();
  runPixels_ = 0;
  faces_.clear();
  failed_ = false;
  ++generation_;
}

FontCache::Face* FontCache::GetFace(int px, FontStyle style) {
  px = std::clamp(px, 1, kMaxPixelSize);
  uint32_t key = uint32_t(px) << 2 | uint32_t(style);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second.get();
  if (failed_) return nullptr;
  LoadWork::Scope loading;
  if (!ttfReady_) {
    if (TTF_Init() != 0) {
      QV_LOG_ERROR("text: SDL_ttf does not start: " << TTF_GetError());
      failed_ = true;
      return nullptr;
    }
    ttfReady_ = true;
  }
  std::string file = Config::GetString("ui.fontFile", kDefaultFont);
  int index = Config::GetInt("ui.fontIndex", 0);
  TTF_Font* font = TTF_OpenFontIndex(file.c_str(), px, index);
  if (!font) {
    // Logged once; texts then draw nothing until the setting is fixed and Clear runs.
    QV_LOG_ERROR("text: cannot open the font " << file << " (face " << index
                                               << "): " << TTF_GetError());
    failed_ = true;
    return nullptr;
  }
  // SDL_ttf's own bold widens every glyph sideways only, which smears dense characters;
  // a stroke thickens every line evenly and keeps the face's shapes.
  const int s = style == FontStyle::Italic || style == FontStyle::BoldAndItalic ? TTF_STYLE_ITALIC
                                                                                : TTF_STYLE_NORMAL;
  TTF_SetFontStyle(font, s);
  auto face = std::make_unique<Face>();
  face->font = font;
  if (int pad = OutlinePad(px, style); pad > 0) {
    face->outline = TTF_OpenFontIndex(file.c_str(), px, index);
    if (face->outline) {
      TTF_SetFontStyle(face->outline, s);
      TTF_SetFontOutline(face->outline, pad);
    } else {
      QV_LOG_WARN("text: no outline face for bold: " << TTF_GetError());
    }
  }
  face->height = float(TTF_FontHeight(font));
  face->lineHeight = float(TTF_FontLineSkip(font));
  Face* raw = face.get();
  faces_.emplace(key, std::move(face));
  return raw;
}

TextMeasurer* FontCache::Measurer(int px, FontStyle style) { return GetFace(px, style); }

int FontCache::OutlinePad(int px, FontStyle style) {
  if (style != FontStyle::Bold && style != FontStyle::BoldAndItalic) return 0;
  // About a 36th of the size: strokes grow by a third to a half, counters stay open.
  return std::max(1, (std::clamp(px, 1, kMaxPixelSize) + 18) / 36);
}

std::shared_ptr<Texture> FontCache::RenderRun(int px, FontStyle style, std::string_view utf8) {
  if (utf8.empty()) return nullptr;
  px = std::clamp(px, 1, kMaxPixelSize);
  std::string key = std::to_string(px) + char('0' + int(style)) + '|';
  key += utf8;
  ++clock_;
  if (auto it = runs_.find(key); it != runs_.end()) {
    it->second.lastUse = clock_;
    return it->second.texture;
  }
  LoadWork::Scope loading;
  std::string text(utf8);
  SDL_Surface* surface = RenderSurface(px, style, text);
  if (!surface) return nullptr;
  ++renders_;
  size_t pixels = size_t(surface->w) * size_t(surface->h);
  // The pixels go once uploaded; another device has the run rendered again.
  auto texture = Texture::FromSurface(
      surface, [px, style, text] { return Instance().RenderSurface(px, style, text); });
  if (!texture) return nullptr;

  // Over budget: drop the least recently used runs (texts that still show them keep theirs).
  if (runPixels_ + pixels > kRunPixelBudget && !runs_.empty()) {
    std::vector<std::pair<uint64_t, std::string>> order;
    order.reserve(runs_.size());
    for (const auto& [k, r] : runs_) order.emplace_back(r.lastUse, k);
    std::sort(order.begin(), order.end());
    for (const auto& [use, k] : order) {
      if (runPixels_ + pixels <= kRunPixelBudget / 2) break;
      runPixels_ -= runs_[k].pixels;
      runs_.erase(k);
    }
  }
  runs_[key] = {texture, clock_, pixels};
  runPixels_ += pixels;
  return texture;
}

SDL_Surface* FontCache::RenderSurface(int px, FontStyle style, const std::string& text) {
  Face* face = GetFace(px, style);
  if (!face) return nullptr;
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(face->font, text.c_str(), white);
  if (!surface) {
    QV_LOG_WARN("text: cannot render '" << text << "': " << TTF_GetError());
    return nullptr;
  }
  if (const int pad = OutlinePad(px, style); pad > 0) {
    // The stroke is the run grown by the pad on every side; the glyphs go over its middle.
    // Without a stroke the run still gets the margin its text places it by.
    SDL_Surface* under =
        face->outline ? TTF_RenderUTF8_Blended(face->outline, text.c_str(), white) : nullptr;
    if (!under)
      under = SDL_CreateRGBSurfaceWithFormat(0, surface->w + 2 * pad, surface->h + 2 * pad, 32,
                                             surface->format->format);
    if (under) {
      SDL_Rect at{pad, pad, surface->w, surface->h};
      SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
      SDL_BlitSurface(surface, nullptr, under, &at);
    }
    SDL_FreeSurface(surface);
    surface = under;
    if (!surface) {
      QV_LOG_WARN("text: cannot render '" << text << "': " << SDL_GetError());
      return nullptr;
    }
  }
  return surface;
}

}  // namespace qv::ui
