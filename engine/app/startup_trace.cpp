#include "engine/app/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/core/log.h"

namespace qv {
namespace {

// The process's start on CLOCK_BOOTTIME's scale, in seconds; the first call's time
// where /proc cannot tell (then the trace counts from the first mark).
double ProcessStart() {
  static const double start = [] {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22, starttime, in clock ticks since boot; fields after the command name,
    // which may hold spaces and ends at the last ')'.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return nowSeconds;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i)
      if (i == 22) {
        long ticks = sysconf(_SC_CLK_TCK);
        return ticks > 0 ? double(std::stoull(field)) / double(ticks) : nowSeconds;
      }
    return nowSeconds;
  }();
  return start;
}

}  // namespace

double StartupTrace::SinceProcessStart() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - ProcessStart()) * 1000.0;
}

void StartupTrace::Mark(std::string_view step) {
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.1f", SinceProcessStart());
  QV_LOG_DEBUG("start-up: " << step << " at " << ms << " ms");
}

}  // namespace qv
