/*
 * Moves pixels between Image's tightly packed RGBA rows, SDL surfaces and PNG data. Surfaces are
 * brought to RGBA32 first, whose bytes lie in R, G, B, A order on any platform, so whole rows can
 * be copied unchanged. SDL_image does the encoding and decoding, and failures there are logged and
 * returned as false or an empty result.
 */
#include "engine/render/image.h"

#include <cstring>

#include <SDL2/SDL_image.h>

#include "engine/core/log.h"
#include "engine/render/sdl_surface_util.h"

namespace qv {

namespace detail {

// Takes ownership and hands the same surface back when the format already matches. Null passes
// through unlogged, leaving the report to the caller.
SurfacePtr ToRGBA32(SurfacePtr surface) {
  if (!surface) return nullptr;
  if (surface->format->format == SDL_PIXELFORMAT_RGBA32) return surface;
  SurfacePtr converted(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!converted) QV_LOG_ERROR("surface conversion failed: " << SDL_GetError());
  return converted;
}

// The surface must be non-null and already RGBA32, since four bytes per pixel are assumed.
Image ImageFromRGBA32(SDL_Surface* surface) {
  Image image(surface->w, surface->h);
  bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
  auto* dst = image.bytes().data();
  const auto* src = static_cast<const uint8_t*>(surface->pixels);
  // Rows are copied one by one because a surface's pitch may include padding, while Image has
  // none.
  size_t row = size_t(surface->w) * 4;
  for (int y = 0; y < surface->h; ++y)
    std::memcpy(dst + y * row, src + ptrdiff_t(y) * surface->pitch, row);
  if (locked) SDL_UnlockSurface(surface);
  return image;
}

SurfacePtr SurfaceFromImage(const Image& image) {
  SurfacePtr s(
      SDL_CreateRGBSurfaceWithFormat(0, image.width(), image.height(), 32, SDL_PIXELFORMAT_RGBA32));
  if (!s) return nullptr;
  size_t row = size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + ptrdiff_t(y) * s->pitch,
                image.bytes().data() + y * row, row);
  return s;
}

}  // namespace detail

// Negative sizes become 0, which gives an empty image.
Image::Image(int width, int height, Color32 fill)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {
  bytes_.resize(size_t(width_) * height_ * 4);
  for (size_t i = 0; i < bytes_.size(); i += 4) {
    bytes_[i] = fill.r;
    bytes_[i + 1] = fill.g;
    bytes_[i + 2] = fill.b;
    bytes_[i + 3] = fill.a;
  }
}

Color32 Image::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color32(0, 0, 0, 0);
  // Widening `y` first makes the whole index calculation run in size_t rather than int.
  const uint8_t* p = &bytes_[(size_t(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::SetPixel(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &bytes_[(size_t(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

bool Image::SavePNG(const std::filesystem::path& file) const {
  if (empty()) {
    QV_LOG_ERROR("no pixels to save to " << file.string());
    return false;
  }
  auto surface = detail::SurfaceFromImage(*this);
  if (!surface || IMG_SavePNG(surface.get(), file.string().c_str()) != 0) {
    QV_LOG_ERROR("could not write " << file.string() << ": " << IMG_GetError());
    return false;
  }
  return true;
}

std::vector<uint8_t> Image::EncodePNG(PngChannels channels) const {
  std::vector<uint8_t> out;
  if (empty()) return out;
  auto surface = detail::SurfaceFromImage(*this);
  // SDL_image writes a surface without an alpha mask as an RGB PNG.
  if (surface && channels == PngChannels::RGB)
    surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGB24, 0));
  SDL_RWops* rw = SDL_AllocRW();
  if (!surface || !rw) {
    QV_LOG_ERROR("PNG encoding failed: " << SDL_GetError());
    if (rw) SDL_FreeRW(rw);
    return out;
  }
  // A write-only stream that appends to `out`, so the size needs no guess.
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
  // The position is the end of `out`, so asking for it works with the offset ignored, while an
  // absolute seek is refused with -1.
  rw->seek = [](SDL_RWops* ctx, Sint64, int whence) -> Sint64 {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1);
    return whence == RW_SEEK_CUR || whence == RW_SEEK_END ? Sint64(v->size()) : -1;
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  // Returns the number of items, not bytes, as SDL expects from a write callback.
  rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t num) -> size_t {
    auto* v = static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1);
    const auto* b = static_cast<const uint8_t*>(p);
    v->insert(v->end(), b, b + size * num);
    return num;
  };
  // Frees only the stream; `out` belongs to EncodePNG and outlives it.
  rw->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  // The final 1 lets SDL_image close the stream, so it must not be freed again here. On failure,
  // clearing `out` discards bytes already written.
  if (IMG_SavePNG_RW(surface.get(), rw, 1) != 0) {
    QV_LOG_ERROR("PNG encoding failed: " << IMG_GetError());
    out.clear();
  }
  return out;
}

Image Image::Decode(std::span<const uint8_t> fileBytes) {
  // Reads the caller's bytes in place, so they must stay valid until decoding ends within this
  // call.
  SDL_RWops* rw = SDL_RWFromConstMem(fileBytes.data(), int(fileBytes.size()));
  detail::SurfacePtr s(rw ? IMG_Load_RW(rw, 1) : nullptr);
  s = detail::ToRGBA32(std::move(s));
  if (!s) {
    QV_LOG_ERROR("image decoding failed: " << IMG_GetError());
    return {};
  }
  return detail::ImageFromRGBA32(s.get());
}

}  // namespace qv
