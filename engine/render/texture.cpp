#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "engine/core/load_work.h"
#include "engine/core/log.h"
#include "engine/render/device_token.h"
#include "engine/render/sdl_surface_util.h"

namespace qv {

TextureRaster::TextureRaster(SDL_Surface* surface, float scale, glm::vec2 uvScale, Source source)
    : surface_(surface),
      width_(surface->w),
      height_(surface->h),
      scale_(scale),
      uvScale_(uvScale),
      source_(std::move(source)) {}

TextureRaster::TextureRaster(int width, int height, float scale, glm::vec2 uvScale, Source source)
    : surface_(nullptr),
      width_(width),
      height_(height),
      scale_(scale),
      uvScale_(uvScale),
      source_(std::move(source)) {}

TextureRaster::~TextureRaster() {
  // An expired owner already freed its textures along with the renderer.
  if (gpu_ && gpuOwner_.lock()) SDL_DestroyTexture(gpu_);
  SDL_FreeSurface(surface_);
}

int TextureRaster::width() const { return width_; }
int TextureRaster::height() const { return height_; }

SDL_Texture* TextureRaster::GetTexture(const std::shared_ptr<detail::DeviceToken>& device) {
  if (!device || !device->renderer) return nullptr;
  if (gpu_) {
    auto owner = gpuOwner_.lock();
    if (owner == device) return gpu_;
    if (owner) SDL_DestroyTexture(gpu_);
    gpu_ = nullptr;
  }
  LoadWork::Scope loading;
  if (!surface_ && source_) {
    surface_ = source_();
    if (surface_ && (surface_->w != width_ || surface_->h != height_)) {
      SDL_FreeSurface(surface_);
      surface_ = nullptr;
    }
  }
  if (!surface_) {
    QV_LOG_ERROR("texture upload failed: its pixels could not be made again");
    return nullptr;
  }
  gpu_ = SDL_CreateTextureFromSurface(device->renderer, surface_);
  if (!gpu_) {
    QV_LOG_ERROR("texture upload failed: " << SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(gpu_, SDL_ScaleModeLinear);
  gpuOwner_ = device;
  if (source_) {
    // The device has its copy; another device decodes the source again.
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
  }
  return gpu_;
}

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Only the text is lowered, so the suffix must be given in lower case.
    if (c != suffix[i]) return false;
  }
  return true;
}

detail::SurfacePtr LoadRaster(const std::vector<uint8_t>& bytes) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (!rw) return nullptr;
  return detail::ToRGBA32(detail::SurfacePtr(IMG_Load_RW(rw, 1)));
}

detail::SurfacePtr LoadSvg(const std::vector<uint8_t>& svg, int width) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), int(svg.size()));
  if (!rw) return nullptr;
  // A height of 0 lets SDL_image derive it from the aspect ratio; with a width of 0 too, the SVG's
  // own size is used.
  detail::SurfacePtr s(IMG_LoadSizedSVG_RW(rw, width, 0));
  SDL_RWclose(rw);
  return detail::ToRGBA32(std::move(s));
}

// SDL_image leaks its parse when an SVG has no size, and cannot draw one
// anyway; refuse those before it sees them.
bool SvgDeclaresSize(const std::vector<uint8_t>& svg) {
  std::string_view text(reinterpret_cast<const char*>(svg.data()), svg.size());
  size_t open = text.find("<svg");
  if (open == std::string_view::npos) return false;
  size_t close = text.find('>', open);
  // Only the opening svg tag counts, so a width and height on an inner element do not pass.
  std::string_view tag = text.substr(open, close == std::string_view::npos ? close : close - open);
  return tag.find("viewBox") != std::string_view::npos ||
         (tag.find("width") != std::string_view::npos &&
          tag.find("height") != std::string_view::npos);
}

}  // namespace

Texture::~Texture() = default;

std::shared_ptr<Texture> Texture::Decode(std::span<const uint8_t> bytes, std::string_view name) {
  if (bytes.empty()) {
    QV_LOG_ERROR("texture " << name << ": no bytes");
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (!rw) return nullptr;
  bool svg = EndsWith(name, ".svg") || IMG_isSVG(rw);
  SDL_RWclose(rw);
  // The encoded bytes are far smaller than the pixels: they stay, the pixels go once uploaded.
  auto source = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  if (svg && !SvgDeclaresSize(*source)) {
    QV_LOG_ERROR("texture " << name << ": SVG without a width and height or viewBox");
    return nullptr;
  }
  TextureRaster::Source again;
  if (svg)
    again = [source] { return LoadSvg(*source, 0).release(); };
  else
    again = [source] { return LoadRaster(*source).release(); };
  detail::SurfacePtr surface(again());
  if (!surface) {
    QV_LOG_ERROR("texture " << name << " could not be decoded: " << IMG_GetError());
    return nullptr;
  }
  std::shared_ptr<Texture> tex(new Texture());
  tex->width_ = surface->w;
  tex->height_ = surface->h;
  std::shared_ptr<TextureRaster> raster;
  if (svg) {
    tex->svg_ = source;
    // Rasterised here only for the natural size: vector art is mostly drawn at another
    // scale, so these pixels are made again only if it is drawn at this one.
    raster = std::make_shared<TextureRaster>(surface->w, surface->h, 1.0f, glm::vec2(1),
                                             std::move(again));
  } else {
    raster = std::make_shared<TextureRaster>(surface.release(), 1.0f, glm::vec2(1), std::move(again));
  }
  tex->rasters_.push_back({std::move(raster), 0});
  return tex;
}

std::shared_ptr<Texture> Texture::FromImage(const Image& image) {
  if (image.empty()) return nullptr;
  return FromSurface(detail::SurfaceFromImage(image).release());
}

std::shared_ptr<Texture> Texture::FromSurface(SDL_Surface* surface, TextureRaster::Source source) {
  if (!surface) return nullptr;
  std::shared_ptr<Texture> tex(new Texture());
  tex->width_ = surface->w;
  tex->height_ = surface->h;
  tex->rasters_.push_back(
      {std::make_shared<TextureRaster>(surface, 1.0f, glm::vec2(1), std::move(source)), 0});
  return tex;
}

std::shared_ptr<TextureRaster> Texture::Rasterize(float scale) const {
  LoadWork::Scope loading;
  int w = std::clamp(int(std::lround(width_ * scale)), 1, kMaxRasterSide);
  auto surface = LoadSvg(*svg_, w);
  if (!surface) {
    QV_LOG_ERROR("SVG rasterisation at " << w << " px failed: " << IMG_GetError());
    return nullptr;
  }
  float actual = float(w) / float(width_);
  // The raster is rounded up to whole pixels; uvs must reach only the content.
  glm::vec2 uv(std::min(1.0f, float(w) / float(surface->w)),
               std::min(1.0f, float(height_) * actual / float(surface->h)));
  auto svg = svg_;
  return std::make_shared<TextureRaster>(surface.release(), actual, uv,
                                         [svg, w] { return LoadSvg(*svg, w).release(); });
}

std::shared_ptr<TextureRaster> Texture::RasterFor(float scale) {
  ++useClock_;
  if (rasters_.empty()) return nullptr;
  if (!svg_) {
    rasters_.front().lastUse = useClock_;
    return rasters_.front().raster;
  }
  int side = std::max(width_, height_);
  scale = std::clamp(scale, 1.0f / float(side), float(kMaxRasterSide) / float(side));

  // Reuse a raster unless it would be magnified more than 1.5x (blurry) or
  // shrunk below half (aliasing, wasted memory).
  Cached* best = nullptr;
  float bestDist = 0;
  for (auto& c : rasters_) {
    float ratio = c.raster->scale() / scale;
    if (ratio < 1.0f / 1.5f || ratio > 2.0f) continue;
    float dist = std::abs(std::log(ratio));
    if (!best || dist < bestDist) best = &c, bestDist = dist;
  }
  if (best) {
    best->lastUse = useClock_;
    return best->raster;
  }

  // Sizes step by √2 so a sprite that grows smoothly re-rasterises only
  // a few times.
  float bucket = std::exp2(std::ceil(std::log2(scale) * 2.0f) / 2.0f);
  auto raster = Rasterize(std::min(bucket, float(kMaxRasterSide) / float(side)));
  if (!raster) {
    // Fall back to the closest raster we already have.
    auto it = std::min_element(rasters_.begin(), rasters_.end(), [&](auto& a, auto& b) {
      return std::abs(std::log(a.raster->scale() / scale)) <
             std::abs(std::log(b.raster->scale() / scale));
    });
    return it->raster;
  }
  // The raster made at decoding only told the natural size; never drawn, it only holds memory.
  std::erase_if(rasters_, [](const Cached& c) { return c.lastUse == 0; });
  if (rasters_.size() >= kMaxRasters) {
    auto oldest = std::min_element(rasters_.begin(), rasters_.end(),
                                   [](auto& a, auto& b) { return a.lastUse < b.lastUse; });
    rasters_.erase(oldest);
  }
  rasters_.push_back({raster, useClock_});
  return raster;
}

}  // namespace qv
