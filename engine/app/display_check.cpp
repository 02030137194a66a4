/*
 * Looks in the environment for a display or a chosen video driver and returns the refusal text
 * when it finds neither.
 */
#include "engine/app/display_check.h"

namespace qv {

std::optional<std::string> NoDisplayMessage(const EnvLookup& env) {
#ifdef __EMSCRIPTEN__
  // A page always has its canvas.
  (void)env;
  return std::nullopt;
#endif
  auto set = [&env](const char* name) {
    const char* v = env(name);
    // An empty value counts as unset, so DISPLAY="" does not promise a display.
    return v && *v;
  };
  if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  return "quivra: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set).\n  Run it with --headless to play without one (see --help), or set "
         "SDL_VIDEODRIVER to pick a video driver.";
}

}  // namespace qv
