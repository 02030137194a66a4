/*
 * Brings up settings, content, a render device and audio, then advances the world frame by frame
 * until an exit is asked for. Init has to succeed before the first frame, and each Frame feeds SDL
 * events into Input, ticks the world, updates audio and only then lets the script act. Exit just
 * records a flag and a status, which the native loop in Run and the browser callback look at once
 * the frame is complete. Shutdown takes everything down with the world first, and the destructor
 * calls it as well.
 */
#include "engine/app/application.h"

#include "engine/app/script_runner.h"

#include <cstdlib>
#include <iostream>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/app/display_check.h"
#include "engine/app/startup_trace.h"
#include "engine/audio/audio_device.h"
#include "engine/core/clock.h"
#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/layers.h"
#include "engine/core/load_work.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/net/tcp_socket.h"
#include "engine/net/web_request.h"
#include "engine/render/render_device.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

#include <nlohmann/json.hpp>
#endif

#ifndef QV_CONTENT_DIR
// Used when the build defines no folder; being relative, it is looked up from the working
// directory.
#define QV_CONTENT_DIR "content"
#endif
#ifndef QV_GENERATED_CONTENT_DIR
#define QV_GENERATED_CONTENT_DIR "content-gen"
#endif

namespace qv {
namespace {

// The most recently constructed application. Each instance remembers the one before it and
// restores it on destruction, so nested instances have to be destroyed in reverse order.
Application* gApp = nullptr;

// Any other name, "info" included, gives Info.
LogLevel LevelFromName(const std::string& n) {
  if (n == "debug") return LogLevel::Debug;
  if (n == "warn") return LogLevel::Warning;
  if (n == "error") return LogLevel::Error;
  return LogLevel::Info;
}

// Letters, digits and function keys are mapped by offset, so KeyCode must keep each of those runs
// contiguous and in order: SDLK_c is SDLK_a + 2 and becomes KeyCode::A + 2. Keys with no mapping
// become None.
KeyCode KeyFromSdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_RETURN: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_AC_BACK: return KeyCode::Escape;  // the phone's back key
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    default: return KeyCode::None;
  }
}

#ifdef __EMSCRIPTEN__
// The page (web/index.html) is told when the game ends, to offer a new start.
EM_JS(void, qv_page_game_ended, (int status), {
  if (Module.onGameEnded) Module.onGameEnded(status);
});

// Writes the page's own origin as the addresses' defaults, so a page served by the
// game server needs no settings; a user layer or --config still wins over it.
std::filesystem::path WritePageOriginConfig() {
  // The script side allocates the string with _malloc, one byte longer than the text for the
  // terminator, so this function owns it and frees it once it is copied.
  char* origin = static_cast<char*>(reinterpret_cast<void*>(EM_ASM_INT({
    var o = globalThis.location ? globalThis.location.origin : "";
    var n = lengthBytesUTF8(o) + 1;
    var p = _malloc(n);
    stringToUTF8(o, p, n);
    return p;
  })));
  std::string o = origin ? origin : "";
  std::free(origin);
  std::filesystem::path file = "/tmp/page-origin-config.json";
  // An origin that is not http or https, such as an empty one, yields an empty path, and
  // InitSettings then adds no layer for it.
  if (o.rfind("http", 0) != 0) return {};
  // Swaps only the scheme, https to wss and http to ws. Everything after the first colon is kept,
  // so a port in the origin survives.
  std::string ws = (o.rfind("https:", 0) == 0 ? "wss:" : "ws:") + o.substr(o.find(':') + 1);
  nlohmann::json j = {{"net",
                       {{"apiHost", o},
                        {"shareServiceBase", o + "/share/"},
                        {"sharePageHost", o},
                        {"gameWebSocketUrl", ws + "/game-ws"}}}};
  std::ofstream(file) << j.dump();
  return file;
}
#endif

}  // namespace

Application::Application(AppOptions options) : options_(std::move(options)) {
  previous_ = gApp;
  gApp = this;
}

// Does nothing more in Shutdown if the browser path already ran it. The script goes after the
// world, and its hooks hold `this`, so it must not outlive the application.
Application::~Application() {
  Shutdown();
  script_.reset();
  gApp = previous_;
}

Application* Application::Current() { return gApp; }

int Application::width() const { return Screen::width(); }
int Application::height() const { return Screen::height(); }

// The render system owns the device after Init hands it over. The result is null before that and
// after Shutdown, so callers have to test it.
RenderDevice* Application::device() const {
  auto* rs = world_ ? world_->FindSystem<RenderSystem>() : nullptr;
  return rs ? rs->device() : nullptr;
}

// The order matters: the data folder override comes before the folder is asked for, preferences
// open before the command line writes into them, and the network timeouts are read only after
// Config::Load.
void Application::InitSettings() {
  if (options_.dataDir) Paths::SetDataDirOverride(*options_.dataDir);
  std::filesystem::path dataDir = Paths::DataDir(true);
  Prefs::Open(dataDir / "prefs.json");
  for (const auto& [k, v] : options_.setInts) Prefs::SetInt(k, v);
  for (const auto& [k, v] : options_.setTexts) Prefs::SetString(k, v);
  if (!options_.setInts.empty() || !options_.setTexts.empty()) Prefs::Save();

  std::filesystem::path content = options_.contentDir.value_or(QV_CONTENT_DIR);
  // Later layers win over earlier ones: content first, then the page's origin in a browser, the
  // user's file, and --config last.
  std::vector<std::filesystem::path> layers{content / "config.json"};
#ifdef __EMSCRIPTEN__
  if (auto page = WritePageOriginConfig(); !page.empty()) layers.push_back(page);
#endif
  layers.push_back(Paths::ConfigDir(false) / "config.json");
  if (options_.config) layers.push_back(*options_.config);
  Config::Load(layers);
  QV_LOG_INFO("configuration: " << Config::DescribeForLog());

  WebRequest::SetDefaultTimeouts(Config::GetSeconds("net.connectTimeoutSeconds", 10),
                                 Config::GetSeconds("net.httpTimeoutSeconds", 30));
  TcpSocket::SetDefaultConnectTimeout(Config::GetSeconds("net.connectTimeoutSeconds", 10));

  if (options_.seed)
    Random::Seed(*options_.seed);
  else
    Random::Seed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  if (options_.now && !Clock::SetFromString(*options_.now))
    QV_LOG_ERROR("--now: cannot read '" << *options_.now << "'; using the system clock");
}

void Application::InitContent() {
  std::filesystem::path content = options_.contentDir.value_or(QV_CONTENT_DIR);
  // Generated resources (tables built from their CSV sources) sit beside the sources.
  Resources::SetRoots({content, QV_GENERATED_CONTENT_DIR});
  Resources::SetDeterministic(options_.headless);
  if (auto layers = Resources::Resolve("layers", {".json"})) Layers::Load(*layers);
}

// A second call returns true at once. On failure the world already exists, and Shutdown tests for
// the world rather than `initialized_`, so the destructor still cleans up a partial start.
bool Application::Init() {
  if (initialized_) return true;
  // Set first so that the messages of all the later steps are filtered by the chosen level.
  Log::SetMinLevel(LevelFromName(options_.logLevel));
  StartupTrace::Mark("engine set-up");
  Input::Reset();
  world_ = std::make_unique<World>();
  InitSettings();
  StartupTrace::Mark("settings and configuration read");
  InitContent();
  StartupTrace::Mark("content roots and layers");

  std::unique_ptr<RenderDevice> device;
  if (options_.headless) {
    device = RenderDevice::CreateHeadless(options_.width, options_.height);
    AudioDevice::Init(AudioDevice::Backend::Null);
  } else {
    if (auto message = NoDisplayMessage([](const char* name) { return std::getenv(name); })) {
      // On the terminal as well as in the log: this is what the player sees.
      std::cerr << *message << std::endl;
      QV_LOG_ERROR("no display; not starting the window build");
      return false;
    }
    WindowOptions wo;
    wo.title = "Quivra";
#ifdef __EMSCRIPTEN__
    // The canvas fills the page: the window starts at its size in CSS pixels.
    double cssWidth = 0, cssHeight = 0;
    // If the canvas cannot be measured or is smaller than one pixel, the size from the options
    // stays. The measured size is written back to the options because Screen::SetSize below reads
    // it from there.
    if (emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight) == EMSCRIPTEN_RESULT_SUCCESS &&
        cssWidth >= 1 && cssHeight >= 1) {
      options_.width = int(cssWidth);
      options_.height = int(cssHeight);
    }
#endif
    wo.width = options_.width;
    wo.height = options_.height;
    device = RenderDevice::CreateWindow(wo);
    StartupTrace::Mark("window and renderer");
    AudioDevice::Init(AudioDevice::Backend::Auto);
    StartupTrace::Mark("audio");
    // SDL sends SDL_TEXTINPUT events only while text input is on, and PollEvents passes those on
    // to Input::TypeText.
    if (device) SDL_StartTextInput();
    if (device) gamepads_.Init();
  }
  if (!device) {
    QV_LOG_ERROR("no display could be opened; try --headless");
    return false;
  }
  // width() and height() read Screen, so this precedes the script hooks and the boot scene.
  Screen::SetSize(options_.width, options_.height);
  auto& renderSystem = world_->GetSystem<RenderSystem>();
  renderSystem.SetDevice(std::move(device));
  // Headless frames are drawn only when captured: the game runs as fast as it can.
  renderSystem.SetDrawEveryFrame(!options_.headless);
  renderSystem.AddOverlay(&frameOverlay_);
  // A script that cannot be read or parsed fails Init here, before the boot scene is loaded, and
  // Run then returns 2.
  if (!InitScript()) return false;
  initialized_ = true;
  if (!bootScene_.empty()) SceneManager::LoadSceneNow(bootScene_);
  StartupTrace::Mark("boot scene loaded");
  return true;
}

// Having no script counts as success. The whole file is parsed up front, so a syntax error shows
// at start-up and not midway through a run.
bool Application::InitScript() {
  if (!options_.script) return true;
  std::ifstream in(*options_.script, std::ios::binary);
  if (!in) {
    QV_LOG_ERROR("cannot read the script " << options_.script->string());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto commands = ParseScript(text.str(), error);
  if (!commands) {
    QV_LOG_ERROR(options_.script->string() << ": " << error);
    return false;
  }
  ScriptHooks hooks;
  hooks.find = [](const std::string& path) { return SceneManager::FindObject(path, true); };
  hooks.screenshot = [this](const std::string& file) { return SaveScreenshot(file); };
  hooks.exit = [this](int status) { Exit(status); };
  hooks.frameSize = [this] { return glm::vec2(float(width()), float(height())); };
  script_ = std::make_unique<ScriptRunner>(std::move(*commands), std::move(hooks));
  return true;
}

// Drains the whole SDL queue once per frame, before the world ticks, so the tick sees this frame's
// input. Headless runs have no window events and return at once.
void Application::PollEvents() {
  if (options_.headless) return;
  SDL_Event e;
  bool touching = false;
  // Mouse positions come in window units; a high-density screen draws more pixels.
  glm::vec2 scale{1, 1};
  if (RenderDevice* d = device(); d && d->window()) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(d->window(), &ww, &wh);
    glm::ivec2 out = d->OutputSize();
    if (ww > 0 && wh > 0) scale = {float(out.x) / float(ww), float(out.y) / float(wh)};
  }
  // SDL counts y downwards from the top, Input gets it upwards from the bottom. For an 800x600
  // window drawing 1600x1200 pixels the scale is 2, so a click at (100, 50) becomes (200, 1100)
  // when height() is 1200.
  auto at = [&](int x, int y) { return glm::vec2{float(x) * scale.x, float(height()) - float(y) * scale.y}; };
  while (SDL_PollEvent(&e)) {
    // Gamepad events are claimed first and never reach the switch.
    if (gamepads_.Handle(e)) continue;
    int h = height();
    switch (e.type) {
      case SDL_QUIT: Exit(0); break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL also turns touches into mouse events marked SDL_TOUCH_MOUSEID. They are skipped here
        // and in the two cases below, because the finger events already move the pointer and a tap
        // would count twice.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          Input::PointerDown(at(e.button.x, e.button.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          Input::PointerUp(at(e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
          Input::PointerMove(at(e.motion.x, e.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Only the first finger drives the pointer, as on the phone build.
        if (SDL_GetNumTouchFingers(e.tfinger.touchId) > 1 && e.type != SDL_FINGERUP && !touching)
          break;
        // Finger positions are fractions of the window from 0 to 1, so they are multiplied by the
        // frame size and need no density scale. With a height of 1000, y = 0.25 becomes 750.
        glm::vec2 p{e.tfinger.x * float(width()), float(h) - e.tfinger.y * float(h)};
        if (e.type == SDL_FINGERDOWN)
          Input::PointerDown(p), touching = true;
        else if (e.type == SDL_FINGERMOTION)
          Input::PointerMove(p);
        else
          Input::PointerUp(p), touching = false;
        break;
      }
      case SDL_KEYDOWN:
        // Key repeats are dropped, so holding a key down is one press.
        if (!e.key.repeat) Input::KeyDown(KeyFromSdl(e.key.keysym.sym));
        break;
      case SDL_KEYUP: Input::KeyUp(KeyFromSdl(e.key.keysym.sym)); break;
      case SDL_TEXTINPUT: Input::TypeText(e.text.text); break;
      case SDL_WINDOWEVENT:
        // A hidden page (another tab, the phone locked) is silent until it is back.
        if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED)
          AudioDevice::SetPaused(true);
        else if (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
          AudioDevice::SetPaused(false);
        break;
      case SDL_RENDER_DEVICE_RESET:
        // After this event SDL's textures are gone, so the device has to rebuild what it holds.
        if (RenderDevice* d = device()) d->Recreate();
        break;
      default: break;
    }
  }
}

// `dt` is the step the game advances by. The statistics use the real time between frame starts
// instead, so they stay meaningful in headless runs where `dt` is fixed.
void Application::Frame(float dt) {
  auto start = std::chrono::steady_clock::now();
  // A default time point means no frame has started yet, so the first call has no interval to
  // record.
  if (lastFrameStart_ != std::chrono::steady_clock::time_point{}) {
    double seconds = std::chrono::duration<double>(start - lastFrameStart_).count();
    if (auto window = frameStats_.Add(seconds)) {
      QV_LOG_DEBUG(FrameStats::Describe(*window));
      FrameWork::Percentiles work = frameWork_.Summary(), loading = frameWork_.LoadingSummary();
      QV_LOG_DEBUG("update and draw list over the last " << work.frames << " frames: p50 "
                                                         << work.p50Ms << " ms, p95 " << work.p95Ms
                                                         << " ms; " << loading.frames
                                                         << " frames that loaded: p50 "
                                                         << loading.p50Ms << " ms, p95 "
                                                         << loading.p95Ms << " ms");
      char text[96];
      // The rate comes from the mean: 16.7 ms prints as 60 fps. A zero mean prints 0 instead of
      // dividing by it.
      std::snprintf(text, sizeof text, "%.1f ms  p95 %.1f  worst %.1f  (%.0f fps)",
                    window->meanMs, window->p95Ms, window->worstMs,
                    window->meanMs > 0 ? 1000.0 / window->meanMs : 0.0);
      frameOverlay_.SetText(text);
    }
  }
  lastFrameStart_ = start;
  PollEvents();
  // Opens the requested scene once. Without a ready check the game counts as ready on the first
  // frame; otherwise the check is asked each frame until it agrees.
  if (options_.scene && !sceneOpened_ && (!readyCheck_ || readyCheck_())) {
    sceneOpened_ = true;
    SceneManager::LoadScene(*options_.scene);
  }
  auto tickStart = std::chrono::steady_clock::now();
  world_->Tick(dt);
  {
    double tick = std::chrono::duration<double>(std::chrono::steady_clock::now() - tickStart).count();
    auto* rs = world_->FindSystem<RenderSystem>();
    double device = rs ? rs->TakeDeviceSeconds() : 0;
    // Time spent in the device is taken out of the tick, so 12 ms with 5 ms in the device counts
    // as 7 ms of work. The floor at zero covers a device time longer than the tick. Frames with
    // loading scopes are flagged so that they can be summarised separately.
    frameWork_.Add(std::max(0.0, tick - device) * 1000.0, LoadWork::Take().scopes > 0);
  }
  if (Input::GetKeyDown(KeyCode::F3)) {
    frameOverlay_.shown = !frameOverlay_.shown;
    if (frameOverlay_.shown) {
      // Shows the figures gathered so far, so the overlay has current text at once and need not
      // wait for the next full window.
      FrameStats::Summary now = frameStats_.Partial();
      if (now.frames > 0) frameOverlay_.SetText(FrameStats::Describe(now));
    }
  }
  AudioDevice::Update(dt);
  ++frames_;
  if (frames_ == 1) StartupTrace::Mark("first frame presented");
  if (afterFrame_) afterFrame_();
  // The script starts once the scene asked for by --scene is in place.
  if (script_ && (!options_.scene || sceneOpened_)) script_->AfterFrame();
  // Passing `status_` back keeps a status set earlier, for instance by the script. Both checks
  // follow the script's turn, so it can still act on the last frame: with --frames 3 it runs after
  // the third.
  if (world_->quitRequested()) Exit(status_);
  if (options_.frames && frames_ >= *options_.frames) Exit(status_);
}

// Stops nothing by itself: the current frame runs to its end and the loop then sees the flag. If
// called several times, the last status counts.
void Application::Exit(int status) {
  exiting_ = true;
  status_ = status;
}

// Needs a live device, so call it before Shutdown. A device is only found through a world, which
// is why `world_` is not tested again below.
bool Application::SaveScreenshot(const std::string& file) {
  RenderDevice* d = device();
  if (!d) return false;
  // A frame that was not drawn is drawn now from the world as it stands.
  auto* rs = world_->FindSystem<RenderSystem>();
  if (rs && !rs->drawEveryFrame()) rs->DrawNow();
  return d->SaveScreenshot(file);
}

#ifdef __EMSCRIPTEN__
void Application::BrowserFrame() {
  // The step is measured between callbacks, as the browser decides when they come. After ten
  // seconds hidden, the cap below turns the step into 0.25 s.
  auto now = std::chrono::steady_clock::now();
  float dt = std::chrono::duration<float>(now - browserLast_).count();
  browserLast_ = now;
  // A hidden page gets no frames; its first frame back must not play the whole
  // absence at once.
  dt = std::min(dt, 0.25f);
  Frame(dt);
  // The benchmark measures the navigation to here: the boot scene's first frame.
  if (frames_ == 1) EM_ASM({ if (globalThis.performance) performance.mark('qv-first-frame'); });
  if (!exiting_) return;
  // The order matters: the loop is cancelled so that no callback follows, the screenshot is taken
  // while the device exists, and the page hears of the end only after Shutdown.
  emscripten_cancel_main_loop();
  if (options_.screenshot) SaveScreenshot(options_.screenshot->string());
  Shutdown();
  qv_page_game_ended(status_);
}
#endif

// Returns 2 when Init fails, otherwise the status given to Exit. A failed final screenshot turns a
// 0 into 1 but does not hide another status.
int Application::Run() {
  if (!Init()) return 2;
#ifdef __EMSCRIPTEN__
  // The browser owns the loop: a frame per display refresh, and Run returns at once
  // (the caller keeps the application alive; see main).
  browserLast_ = std::chrono::steady_clock::now();
  // A rate of 0 selects the browser's animation frames, and the last 0 makes the call return
  // instead of simulating an endless loop.
  emscripten_set_main_loop_arg([](void* app) { static_cast<Application*>(app)->BrowserFrame(); },
                               this, 0, 0);
  return 0;
#endif
  auto last = std::chrono::steady_clock::now();
  // The deadline of the next frame, shared by the two pacing branches, of which at most one
  // applies in a run.
  auto due = last;
  while (!exiting_) {
    // Headless frames advance by a fixed step however long they take, so game time does not depend
    // on the machine's speed.
    float dt = kHeadlessFrameTime;
    if (!options_.headless) {
      auto now = std::chrono::steady_clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    Frame(dt);
    if (!options_.headless && options_.frameRate) {
      // Stepping from the previous deadline and not from the present keeps small oversleeps from
      // adding up. At 50 Hz the period is 20 ms: a frame that took 5 ms sleeps 15, and one that
      // took 30 restarts the schedule from now.
      due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / *options_.frameRate));
      auto now = std::chrono::steady_clock::now();
      if (due > now)
        std::this_thread::sleep_until(due);
      else
        due = now;  // a slow frame is not made up in a burst
    }
    if (options_.headless && options_.realtime) {
      // The frame step stays fixed; a run that talks to a server only waits, so
      // the server's timers and the game's agree.
      due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(kHeadlessFrameTime));
      // Unlike the window branch, a delay of up to 250 ms keeps its deadline, so the next frames
      // run without sleeping until game time has caught up with the wall clock.
      auto now = std::chrono::steady_clock::now();
      if (due > now)
        std::this_thread::sleep_until(due);
      else if (now - due > std::chrono::milliseconds(250))
        due = now;  // a long stall is not made up in a burst of frames
    }
  }
  // Taken before Shutdown, while the world and its device still exist.
  if (options_.screenshot && !SaveScreenshot(options_.screenshot->string())) {
    QV_LOG_ERROR("could not save the screenshot " << options_.screenshot->string());
    if (status_ == 0) status_ = 1;
  }
  return status_;
}

// The world's presence marks that there is something to take down, so a repeated call returns at
// once. Preferences and the services objects may use close only after the world is gone.
void Application::Shutdown() {
  if (!world_) return;
  world_.reset();  // objects first: their OnDestroy may still save settings
  gamepads_.Shutdown();
  Prefs::Close();
  AudioDevice::Shutdown();
  WebRequest::Shutdown();
  TcpSocket::ShutdownNetwork();
  Resources::Shutdown();
  // This setting is static and would otherwise carry over from a headless run to the next
  // Application in the same process.
  Resources::SetDeterministic(false);
  initialized_ = false;
}

}  // namespace qv
