#pragma once
// Backend-only: identifies a live SDL renderer to the textures made for it.

#include <SDL2/SDL.h>

namespace qv::detail {

/// Owned by a RenderDevice; textures hold weak references. Expired means the
/// renderer (and every SDL texture made for it) is gone.
struct DeviceToken {
  SDL_Renderer* renderer = nullptr;
};

}  // namespace qv::detail
