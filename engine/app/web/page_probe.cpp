// What the page's tests may ask the running game, read-only: whether an object is
// active and shown (every component enabled), where it is on the page (CSS pixels
// from the top-left, to touch it there) and what its label says. The browser tests drive the game by real touches; this
// only tells them where to touch and when the game got there.
#include <emscripten/emscripten.h>

#include <malloc.h>

#include <nlohmann/json.hpp>
#include <string>

#include <SDL.h>

#include "engine/app/application.h"
#include "engine/app/script_runner.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/scene_manager.h"
#include "engine/render/render_device.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_system.h"

namespace {
std::string gReply;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_probe(const char* path) {
  nlohmann::json j = {{"found", false}};
  qv::Application* app = qv::Application::Current();
  qv::GameObject* go = app ? qv::SceneManager::FindObject(path, true) : nullptr;
  if (go) {
    j["found"] = true;
    j["active"] = go->activeInHierarchy();
    j["shown"] = qv::ObjectShown(go);
    if (auto centre = qv::ui::ScreenCentreOf(go)) {
      // Frame pixels (origin bottom-left) to the canvas's CSS pixels (origin top-left).
      float scale = 1;
      if (qv::RenderDevice* d = app->device(); d && d->window()) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(d->window(), &ww, &wh);
        if (ww > 0) scale = float(ww) / float(d->OutputSize().x);
      }
      j["x"] = centre->x * scale;
      j["y"] = (float(qv::Screen::height()) - centre->y) * scale;
    }
    if (auto text = qv::ui::TextOf(go)) j["text"] = *text;
  }
  j["scene"] = qv::SceneManager::GetActiveScene().name;
  gReply = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return gReply.c_str();
}

// The last frames' update and draw-list build (the device's part left out), the steady
// frames apart from those that loaded, for the benchmark that compares the page with
// the native game.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_frame_work() {
  qv::Application* app = qv::Application::Current();
  qv::FrameWork::Percentiles p = app ? app->frameWork().Summary() : qv::FrameWork::Percentiles{};
  qv::FrameWork::Percentiles l =
      app ? app->frameWork().LoadingSummary() : qv::FrameWork::Percentiles{};
  gReply = nlohmann::json{{"frames", p.frames}, {"p50Ms", p.p50Ms}, {"p95Ms", p.p95Ms},
                          {"loadingFrames", l.frames}, {"loadingP50Ms", l.p50Ms},
                          {"loadingP95Ms", l.p95Ms}}
               .dump();
  return gReply.c_str();
}

// Starts the frame-work figures afresh (the benchmark's measured stretch).
extern "C" EMSCRIPTEN_KEEPALIVE void qv_frame_work_reset() {
  if (qv::Application* app = qv::Application::Current()) app->frameWork().Reset();
}

// The heap's bytes in use (the heap itself only grows), for the memory benchmark.
extern "C" EMSCRIPTEN_KEEPALIVE double qv_heap_in_use() { return double(mallinfo().uordblks); }

// Text typed or composed (IME) in the page's hidden input, as SDL's text events.
extern "C" EMSCRIPTEN_KEEPALIVE void qv_page_text(const char* utf8) {
  if (utf8 && *utf8) qv::Input::TypeText(utf8);
}
