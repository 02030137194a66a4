/*
 * Sets up SDL for either kind of target, then turns draw lists into SDL geometry calls. Both
 * factories fill in the target first and share MakeRenderer, which also issues the token that
 * textures use to tell which renderer owns their GPU copy. A frame runs Clear, Draw, then Present,
 * and captures are read back inside Present before the frame is shown. Recreate swaps the renderer
 * and its token but keeps the window or surface. While there is no renderer, Clear, Draw and
 * Present return at once.
 */
#include "engine/render/render_device.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "engine/core/log.h"
#include "engine/render/device_token.h"

namespace qv {

std::unique_ptr<RenderDevice> RenderDevice::CreateWindow(const WindowOptions& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    QV_LOG_ERROR("no video: " << SDL_GetError());
    return nullptr;
  }
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  std::unique_ptr<RenderDevice> d(new RenderDevice());
  d->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
  if (!d->window_) {
    QV_LOG_ERROR("could not open a window: " << SDL_GetError());
    // The destructor quits the video subsystem only when a window exists, so this path has to
    // balance the init itself.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  d->vsync_ = options.vsync;
  if (!d->MakeRenderer()) return nullptr;  // the destructor closes the window
  return d;
}

std::unique_ptr<RenderDevice> RenderDevice::CreateHeadless(int width, int height) {
  if (width <= 0 || height <= 0) {
    QV_LOG_ERROR("headless output " << width << "x" << height << " is empty");
    return nullptr;
  }
  std::unique_ptr<RenderDevice> d(new RenderDevice());
  d->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!d->surface_) {
    QV_LOG_ERROR("could not make a " << width << "x" << height << " surface: " << SDL_GetError());
    return nullptr;
  }
  if (!d->MakeRenderer()) return nullptr;
  return d;
}

RenderDevice::~RenderDevice() {
  // The renderer draws into the window or surface, so it goes before its target.
  DestroyRenderer();
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool RenderDevice::MakeRenderer() {
  if (surface_) {
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
  } else {
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_) {
      QV_LOG_WARN("no accelerated renderer (" << SDL_GetError() << "), using software");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (!renderer_) {
    QV_LOG_ERROR("could not make a renderer: " << SDL_GetError());
    return false;
  }
  // Batches without a texture blend by this setting; textured ones use the mode set on the
  // texture.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // A fresh token per renderer means rasters uploaded for an earlier one no longer match, which
  // forces a new upload.
  token_ = std::make_shared<detail::DeviceToken>();
  token_->renderer = renderer_;
  return true;
}

void RenderDevice::DestroyRenderer() {
  // Expire the token first: textures must not free what the renderer frees.
  token_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
}

bool RenderDevice::Recreate() {
  DestroyRenderer();
  return MakeRenderer();
}

glm::ivec2 RenderDevice::OutputSize() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  return {w, h};
}

void RenderDevice::Clear(Color c) {
  if (!renderer_) return;
  SDL_SetRenderDrawColor(renderer_, c.R8(), c.G8(), c.B8(), c.A8());
  SDL_RenderClear(renderer_);
}

void RenderDevice::Draw(const DrawList& list) {
  if (!renderer_ || list.empty()) return;
  const auto& src = list.vertices();
  scratch_.resize(src.size() * sizeof(SDL_Vertex));
  auto* verts = reinterpret_cast<SDL_Vertex*>(scratch_.data());
  // Draw lists use y-up screen pixels; SDL's origin is the top-left.
  float height = float(OutputSize().y);
  for (size_t i = 0; i < src.size(); ++i) {
    const DrawVertex& v = src[i];
    // At a height of 720, y = 700 becomes 20, near the top.
    verts[i].position = {v.position.x, height - v.position.y};
    verts[i].color = {v.color.r, v.color.g, v.color.b, v.color.a};
    verts[i].tex_coord = {v.uv.x, v.uv.y};
  }
  const auto& idx = list.indices();
  for (const DrawBatch& b : list.batches()) {
    SDL_Texture* tex = nullptr;
    if (b.raster) {
      tex = b.raster->GetTexture(token_);
      // A failed upload drops this batch only; the later ones are still drawn.
      if (!tex) continue;
    }
    // Indices count from the start of the whole vertex array, so each batch passes all vertices
    // and only moves the index window.
    if (SDL_RenderGeometryRaw(renderer_, tex, &verts[0].position.x, sizeof(SDL_Vertex),
                              &verts[0].color, sizeof(SDL_Vertex), &verts[0].tex_coord.x,
                              sizeof(SDL_Vertex), int(src.size()), idx.data() + b.firstIndex,
                              int(b.indexCount), sizeof(uint32_t)) != 0) {
      QV_LOG_WARN("geometry draw failed: " << SDL_GetError());
    }
  }
}

Image RenderDevice::ReadPixels() {
  glm::ivec2 size = OutputSize();
  if (!renderer_ || size.x <= 0 || size.y <= 0) return {};
  Image image(size.x, size.y);
  // The pitch is tight: four bytes a pixel, with no padding between rows.
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, image.bytes().data(),
                           size.x * 4) != 0) {
    QV_LOG_ERROR("could not read the frame: " << SDL_GetError());
    return {};
  }
  return image;
}

void RenderDevice::RequestCapture(std::function<void(const Image&)> done) {
  if (done) captures_.push_back(std::move(done));
}

bool RenderDevice::SaveScreenshot(const std::string& file) {
  Image image = ReadPixels();
  return !image.empty() && image.SavePNG(file);
}

void RenderDevice::Present() {
  if (!renderer_) return;
  if (!captures_.empty()) {
    // Taken out of the member first, so a callback that requests another capture queues it for the
    // next Present instead of growing the list being walked.
    auto pending = std::move(captures_);
    captures_.clear();
    Image frame = ReadPixels();
    // When the read fails the callbacks still run, with a default-constructed Image.
    for (auto& done : pending) done(frame);
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace qv
