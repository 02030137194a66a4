#pragma once
// Start-up trace: at debug log level, how long after the process started each step of
// the start was reached ("start-up: display open at 41.2 ms"), up to the first frame on
// screen. The process start is the kernel's record of it, so the loading of the shared
// libraries before main counts too.

#include <string_view>

namespace qv {

class StartupTrace {
 public:
  /// Milliseconds since the process started.
  static double SinceProcessStart();
  /// Logs the step at debug level with the time since the process started.
  static void Mark(std::string_view step);
};

}  // namespace qv
