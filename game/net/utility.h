#pragma once
// Utility: the login step and the base address of the menu's service endpoints.

#include <string>

#include "engine/core/routine.h"

namespace qv::game {

class Utility {
 public:
  /// Base address the menu's service endpoints are appended to (configuration
  /// "net.shareServiceBase"; empty when not configured).
  static std::string postURL;

  /// Reads postURL from the configuration (the boot object calls it).
  static void LoadSettings();

  /// The login step, a routine on the login scene's controller: after a second it
  /// keeps the stored hero and arrow only if they belong to the current user id,
  /// opens "Start" and remembers the id as the last one seen.
  static Routine PostLoginService();
};

}  // namespace qv::game
