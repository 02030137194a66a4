#pragma once
// Application: sets the engine up from the options, runs the frame loop and
// shuts everything down in order. The window build and the headless build
// share all of it; headless only swaps the display for a software surface,
// the sound card for the null backend and the wall clock for 1/60 s frames.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/app/gamepads.h"
#include "engine/app/app_options.h"
#include "engine/app/frame_stats.h"
#include "engine/core/world.h"

namespace qv {

class RenderDevice;
class ScriptRunner;

class Application {
 public:
  explicit Application(AppOptions options);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /// The running application (null outside one).
  static Application* Current();

  /// Sets up settings, configuration, content, display and sound, then opens
  /// the boot scene. False (logged) when the game cannot start.
  bool Init();
  /// Runs frames until quit, the frame limit or the end of the script; the exit status.
  int Run();
  /// One frame: platform events, the world's tick, present.
  void Frame(float dt);
  /// Ends the run after this frame with `status`.
  void Exit(int status);
  bool exiting() const { return exiting_; }

  World& world() { return *world_; }
  const AppOptions& options() const { return options_; }
  RenderDevice* device() const;
  /// Frame size in pixels.
  int width() const;
  int height() const;

  /// The last frames' update and draw-list build times.
  FrameWork& frameWork() { return frameWork_; }

  /// Saves the last presented frame as PNG.
  bool SaveScreenshot(const std::string& file);

  // Hooks the game sets before Init.
  /// The scene opened at start ("" = none).
  void SetBootScene(std::string name) { bootScene_ = std::move(name); }
  /// `--scene NAME` opens NAME on the first frame this returns true.
  void SetReadyCheck(std::function<bool()> ready) { readyCheck_ = std::move(ready); }
  /// Called after every frame (the script runner hangs here).
  void SetAfterFrame(std::function<void()> fn) { afterFrame_ = std::move(fn); }

  /// Fixed frame time of headless runs.
  static constexpr float kHeadlessFrameTime = 1.0f / 60.0f;

 private:
  void PollEvents();
  /// One frame run by the browser's main loop (web build only).
  void BrowserFrame();
  void InitSettings();
  void InitContent();
  bool InitScript();
  void Shutdown();

  AppOptions options_;
  std::unique_ptr<World> world_;
  std::string bootScene_;
  std::function<bool()> readyCheck_;
  std::function<void()> afterFrame_;
  std::unique_ptr<ScriptRunner> script_;
  bool sceneOpened_ = false;
  bool exiting_ = false;
  bool initialized_ = false;
  int status_ = 0;
  long frames_ = 0;
  Application* previous_ = nullptr;
  // The frame-time readout: the log line every few seconds and the F3 overlay.
  FrameStats frameStats_;
  FrameTimeOverlay frameOverlay_;
  FrameWork frameWork_;
  Gamepads gamepads_;
  std::chrono::steady_clock::time_point lastFrameStart_{};
  std::chrono::steady_clock::time_point browserLast_{};
};

}  // namespace qv
