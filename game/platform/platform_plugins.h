#pragma once
// PlatformPlugins: hands out the channel plugin. The first use makes the persistent
// scene object "PlatformPlugins" with an AndroidPlugins on it and gives the plugin the
// social-sharing SDK — the host's on Android, the desktop stand-in elsewhere; a world
// that has lost the object gets a new one on the next use.
//
// The game's share-to-revive dialog reaches the plugin through its share channel, which
// this layer installs when the game library loads.

#include <memory>

#include "game/platform/i_plugins.h"
#include "game/platform/plugin_host.h"
#include "game/platform/share_sdk.h"

namespace qv::game {

class AndroidPlugins;

class PlatformPlugins {
 public:
  static PlatformPlugins& Instance();

  /// The plugin; null only without a world to put it in.
  IPlugins* Plugins();
  /// The plugin component itself (tests, the host's callback entry).
  AndroidPlugins* Component();

  /// Replace the host calls or the SDK for the plugins made from now on (tests); null
  /// goes back to the default. The current plugin object is dropped.
  void SetHost(std::unique_ptr<PluginHost> host);
  void SetShareSdk(std::unique_ptr<ShareSdk> sdk);
  PluginHost& Host();
  ShareSdk& Sdk();

 private:
  PlatformPlugins() = default;
  std::unique_ptr<PluginHost> host_;
  std::unique_ptr<ShareSdk> sdk_;
};

}  // namespace qv::game
