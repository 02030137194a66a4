#pragma once
// RenderDevice: where frames are drawn — a window, or an off-screen surface.
//
// The headless device is SDL's software renderer on an RGBA surface: it needs
// no video driver, so tests and `--headless` runs draw and capture the same
// frames a window would show.
//
//   auto device = RenderDevice::CreateHeadless(1280, 720);
//   device->Clear(Color::Black());
//   device->Draw(list);
//   Image frame = device->ReadPixels();
//   device->Present();

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/color.h"
#include "engine/render/draw_list.h"
#include "engine/render/image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace qv {

namespace detail {
struct DeviceToken;
}

struct WindowOptions {
  std::string title = "game";
  int width = 1280;
  int height = 720;
  bool vsync = true;
  bool resizable = true;
  bool highDpi = true;
};

class RenderDevice {
 public:
  /// A window with an accelerated renderer (software when none is available);
  /// null (logged) when no window can be made.
  static std::unique_ptr<RenderDevice> CreateWindow(const WindowOptions& options);
  /// A software renderer on a width x height RGBA surface; null (logged) on failure.
  static std::unique_ptr<RenderDevice> CreateHeadless(int width, int height);

  ~RenderDevice();
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;

  bool isHeadless() const { return window_ == nullptr; }
  /// The window drawn into (null headless; backend use).
  SDL_Window* window() const { return window_; }
  /// Drawable size in pixels (a window's may change between frames).
  glm::ivec2 OutputSize() const;

  /// Fills the whole output.
  void Clear(Color color);
  /// Draws the list's batches in order, alpha-blended.
  void Draw(const DrawList& list);
  /// Shows the frame. Captures asked for with RequestCapture are taken first.
  void Present();

  /// The pixels drawn so far this frame (before Present on a window; a
  /// headless surface keeps them after it too).
  Image ReadPixels();
  /// Calls `done` with exactly the frame shown, at the next Present.
  void RequestCapture(std::function<void(const Image&)> done);
  /// ReadPixels to a PNG file; false (logged) on failure.
  bool SaveScreenshot(const std::string& file);
  bool HasPendingCapture() const { return !captures_.empty(); }

  /// Makes a new SDL renderer on the same window or surface (after the old
  /// one was lost or reset). Textures upload again on their next draw.
  bool Recreate();

  /// Identity of the live renderer, for textures (backend use).
  const std::shared_ptr<detail::DeviceToken>& token() const { return token_; }

 private:
  RenderDevice() = default;
  bool MakeRenderer();
  void DestroyRenderer();

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // headless target
  SDL_Renderer* renderer_ = nullptr;
  bool vsync_ = false;
  std::shared_ptr<detail::DeviceToken> token_;
  std::vector<std::function<void(const Image&)>> captures_;
  std::vector<uint8_t> scratch_;  // SDL_Vertex staging, kept to avoid reallocating each frame
};

}  // namespace qv
