#include "game/data/boot_hooks.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/app/application.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"

namespace qv::game {
namespace {

// Taken while the game library is loaded, before main runs: the closest steady-clock
// reading to the start of the process we can have.
const auto kLibraryLoaded = std::chrono::steady_clock::now();

}  // namespace

bool GameDataReady() { return UserData::Instance().bLoaded && TableManager::Instance().IsLoaded(); }

double SecondsSinceProcessStart() {
  // Field 22 of /proc/self/stat is the start time in clock ticks after boot; the
  // command name (field 2) may hold spaces, so count from its closing parenthesis.
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long startTicks = 0;
  if (!(fields >> startTicks)) return -1;
  long ticksPerSecond = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  double sinceBoot = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
  return sinceBoot - double(startTicks) / double(ticksPerSecond);
}

void InstallBootHooks(Application& app) {
  app.SetReadyCheck(GameDataReady);
  app.SetAfterFrame([logged = false]() mutable {
    if (logged || SceneManager::GetActiveScene().name != "Splash") return;
    logged = true;
    double sinceLoad =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - kLibraryLoaded).count();
    double sinceStart = SecondsSinceProcessStart();
    QV_LOG_INFO("first splash frame: "
                << std::lround(sinceStart * 1000) << " ms after the process started ("
                << std::lround(sinceLoad * 1000) << " ms after the game library loaded)");
  });
}

}  // namespace qv::game
