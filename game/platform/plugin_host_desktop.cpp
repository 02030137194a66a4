/*
 * Answers for the host application where there is none: requests are logged with their argument
 * count, not the values, and queries return false. CreateDefaultPluginHost is defined here only
 * off Android, leaving one definition per build.
 */
#include "engine/core/log.h"
#include "game/platform/plugin_host.h"

namespace qv::game {

void DesktopPluginHost::Call(std::string_view method, std::span<const HostArg> args) {
  QV_LOG_INFO("plugin request activity." << method << " with " << args.size()
                                         << " arguments: no host application here");
}

bool DesktopPluginHost::CallBool(std::string_view method, int) {
  QV_LOG_INFO("plugin query activity." << method << ": no host application here");
  return false;
}

#ifndef __ANDROID__
std::unique_ptr<PluginHost> CreateDefaultPluginHost() {
  return std::make_unique<DesktopPluginHost>();
}
#endif

}  // namespace qv::game
