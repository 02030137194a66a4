#pragma once
// Backend-only helpers between Image and SDL surfaces (not for game code).

#include <memory>

#include <SDL2/SDL.h>

#include "engine/render/image.h"

namespace qv::detail {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// The surface converted to RGBA32 (the same surface when it already is); null on failure.
SurfacePtr ToRGBA32(SurfacePtr surface);
/// A copy of the pixels of an RGBA32 surface.
Image ImageFromRGBA32(SDL_Surface* surface);
/// A new RGBA32 surface holding a copy of the image.
SurfacePtr SurfaceFromImage(const Image& image);

}  // namespace qv::detail
