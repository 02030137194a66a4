#pragma once
// Texture: decoded pixels (PNG) or vector art (SVG) plus the GPU copies.
//
// Decoding runs on any thread and produces CPU surfaces only. The SDL
// texture of a raster is made lazily, on the main thread, for the device
// that draws it; a destroyed or recreated device leaves no dangling handle
// behind (the raster notices the device is gone and makes a new one).
// A decoded picture's pixels are let go once uploaded (the device keeps its
// copy) and decoded again from the source for another device; pixels handed
// in as a surface or an image have no source and stay.
//
// SVG art keeps its source and is rasterised again when drawn much larger
// (or much smaller) than any cached rasterisation, so it stays sharp at any
// size. A few rasterisations are cached per texture.
//
// Once drawn, a texture should die on the main thread (its SDL textures are
// freed with it); the resource cache and components release theirs there.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/asset.h"
#include "engine/render/image.h"

struct SDL_Surface;
struct SDL_Texture;

namespace qv {

namespace detail {
struct DeviceToken;
}

/// One rasterisation of a texture: pixels and, once drawn, the SDL texture.
class TextureRaster {
 public:
  /// Makes the pixels again (the same size); null when they cannot be.
  using Source = std::function<SDL_Surface*()>;
  /// With a source the pixels are dropped once uploaded.
  TextureRaster(SDL_Surface* surface, float scale, glm::vec2 uvScale, Source source = {});
  /// A raster whose pixels are made from the source when first drawn.
  TextureRaster(int width, int height, float scale, glm::vec2 uvScale, Source source);
  ~TextureRaster();
  TextureRaster(const TextureRaster&) = delete;
  TextureRaster& operator=(const TextureRaster&) = delete;

  int width() const;
  int height() const;
  /// Raster pixels per texel of the texture's natural size.
  float scale() const { return scale_; }
  /// Multiplies uvs computed against the natural size: the raster may be a
  /// pixel larger than its scaled content.
  glm::vec2 uvScale() const { return uvScale_; }

  /// The SDL texture for this device, made on first use (main thread).
  SDL_Texture* GetTexture(const std::shared_ptr<detail::DeviceToken>& device);
  /// Whether the pixels are held in memory besides the device's copy.
  bool holdsPixels() const { return surface_ != nullptr; }

 private:
  SDL_Surface* surface_;
  int width_, height_;
  float scale_;
  glm::vec2 uvScale_;
  Source source_;
  SDL_Texture* gpu_ = nullptr;
  std::weak_ptr<detail::DeviceToken> gpuOwner_;
};

class Texture : public Asset {
 public:
  /// Decodes PNG (or another raster format) or SVG bytes; null (logged) on failure. Any thread.
  static std::shared_ptr<Texture> Decode(std::span<const uint8_t> bytes, std::string_view name);
  /// A texture holding a copy of the pixels. Any thread.
  static std::shared_ptr<Texture> FromImage(const Image& image);
  /// Takes ownership of an SDL surface (text rendering); null when it is null. With a
  /// source (making the same pixels again) they are let go once uploaded. Any thread.
  static std::shared_ptr<Texture> FromSurface(SDL_Surface* surface,
                                              TextureRaster::Source source = {});

  ~Texture() override;

  /// Natural size in pixels (an SVG's own width and height).
  int width() const { return width_; }
  int height() const { return height_; }
  bool isVector() const { return svg_ != nullptr; }

  /// The raster to draw when one natural texel covers `scale` screen pixels.
  /// May rasterise SVG art; main thread.
  std::shared_ptr<TextureRaster> RasterFor(float scale);
  /// Rasterisations currently cached.
  size_t CachedRasterCount() const { return rasters_.size(); }

  /// Most rasterisations kept per texture.
  static constexpr size_t kMaxRasters = 4;
  /// Largest raster side in pixels.
  static constexpr int kMaxRasterSide = 4096;

 private:
  Texture() = default;
  std::shared_ptr<TextureRaster> Rasterize(float scale) const;

  int width_ = 0, height_ = 0;
  std::shared_ptr<const std::vector<uint8_t>> svg_;  // source of vector art, null for pixel art
  struct Cached {
    std::shared_ptr<TextureRaster> raster;
    uint64_t lastUse = 0;
  };
  std::vector<Cached> rasters_;
  uint64_t useClock_ = 0;
};

}  // namespace qv
