// Quivra's entry point: options, the engine, the boot scene.
#include <cstdio>

#include "engine/app/application.h"
#include "game/data/boot_hooks.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>

#include "game/platform/share_referrer.h"

EM_JS(char*, qv_page_query, (), {
  var q = globalThis.location ? location.search : "";
  var n = lengthBytesUTF8(q) + 1;
  var p = _malloc(n);
  stringToUTF8(q, p, n);
  return p;
});
#endif

int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  auto options = qv::ParseAppOptions(argc, argv, error, &help);
  if (!options) {
    std::fprintf(help ? stdout : stderr, "%s\n", error.c_str());
    return help ? 0 : 2;
  }
#ifdef __EMSCRIPTEN__
  // The browser runs the frames after main has returned: the application outlives it.
  auto& app = *new qv::Application(*options);
#else
  qv::Application app(*options);
#endif
  app.SetBootScene("Splash");
  qv::game::InstallBootHooks(app);
#ifdef __EMSCRIPTEN__
  if (!app.Init()) return 2;
  char* query = qv_page_query();
  qv::game::RememberShareReferrer(query ? query : "");
  std::free(query);
#endif
  return app.Run();
}
