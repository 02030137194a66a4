// Quivra's entry point: options, the engine, the boot scene.
#include <cstdio>

#include "engine/app/application.h"
#include "game/data/boot_hooks.h"

// Parses the command line, then runs the engine from the "Splash" scene; a help request prints to
// stdout and exits 0, a bad option exits 2.
int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  auto options = qv::ParseAppOptions(argc, argv, error, &help);
  if (!options) {
    std::fprintf(help ? stdout : stderr, "%s\n", error.c_str());
    return help ? 0 : 2;
  }
  qv::Application app(*options);
  app.SetBootScene("Splash");
  qv::game::InstallBootHooks(app);
  return app.Run();
}
