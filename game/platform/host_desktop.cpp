/*
 * Stands in for a host by turning each request into one log line, with the activity. prefix
 * marking instance calls.
 */
#include "game/platform/host_desktop.h"

#include "engine/core/log.h"

namespace qv::game {

void DesktopHost::CallStatic(std::string_view method, std::optional<int> arg) {
  // Tests whether an argument was given, not its value, so 0 is logged as (0).
  if (arg)
    QV_LOG_INFO("host request " << method << "(" << *arg << "): no host application here");
  else
    QV_LOG_INFO("host request " << method << "(): no host application here");
}

void DesktopHost::CallInstance(std::string_view method, int arg) {
  QV_LOG_INFO("host request activity." << method << "(" << arg << "): no host application here");
}

#ifndef __ANDROID__
std::unique_ptr<PlatformHost> CreateDefaultHost() { return std::make_unique<DesktopHost>(); }
#endif

}  // namespace qv::game
