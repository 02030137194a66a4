// Quivra's entry point: options, the engine, the boot scene.
#include <cstdio>

#include "engine/app/application.h"
#include "game/data/boot_hooks.h"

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
  return app.Run();
}
