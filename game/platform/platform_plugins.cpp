/*
 * Builds a chain of plugin host, sharing SDK and plugin component on demand, each link made when
 * first asked for. The holder owns the host and the SDK, while the component lives in the world
 * and is tracked here by a handle. Swapping the host or the SDK drops the component, so the next
 * request wires up a new one.
 */
#include "game/platform/platform_plugins.h"

#include "engine/core/game_object.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/platform/android_plugins.h"
#include "game/platform/desktop_share_sdk.h"
#include "game/platform/web_share_sdk.h"
#include "game/platform/host_share_sdk.h"
#include "game/screens/share_panel.h"

namespace qv::game {
namespace {

Handle<AndroidPlugins> gPlugin;

// The share-to-revive dialog asks for its share through this channel.
const bool kShareChannelInstalled = [] {
  SharePanel::SetShareChannel(
      [](const SharePanel::ShareRequest& r, std::function<void(int result)> done) {
        // Looked up at each request rather than captured, since the channel is installed during
        // static initialisation, when no plugin need exist yet.
        IPlugins* plugins = PlatformPlugins::Instance().Plugins();
        if (!plugins) {
          done(int(PayResult::Fial));
          return;
        }
        plugins->SDKShare(r.title, r.text, r.userID, platform(r.platformType), r.contentType,
                          [done](PayResult result) { done(int(result)); });
      });
  return true;
}();

}  // namespace

PlatformPlugins& PlatformPlugins::Instance() {
  static PlatformPlugins holder;
  return holder;
}

PluginHost& PlatformPlugins::Host() {
  if (!host_) host_ = CreateDefaultPluginHost();
  return *host_;
}

ShareSdk& PlatformPlugins::Sdk() {
  if (!sdk_) {
    PluginHost& host = Host();
    // Decided at run time by the host in use, so a replacement host that reports Android gets
    // HostShareSdk in any build.
    if (host.IsAndroid())
      sdk_ = std::make_unique<HostShareSdk>(host, ShareSdkSettings::Load());
    else
#ifdef __EMSCRIPTEN__
      sdk_ = std::make_unique<WebShareSdk>();
#else
      sdk_ = std::make_unique<DesktopShareSdk>();
#endif
  }
  return *sdk_;
}

AndroidPlugins* PlatformPlugins::Component() {
  if (AndroidPlugins* live = gPlugin.Get(); live && !live->IsDestroyPending()) return live;
  if (!World::Current()) return nullptr;
  GameObject* go = GameObject::Create("PlatformPlugins");
  DontDestroyOnLoad(go);
  auto* plugin = go->AddComponent<AndroidPlugins>();
  plugin->androidJO = &Host();
  plugin->SetShareSdk(&Sdk());
  gPlugin = plugin;
  return plugin;
}

IPlugins* PlatformPlugins::Plugins() { return Component(); }

void PlatformPlugins::SetHost(std::unique_ptr<PluginHost> host) {
  // The component goes first because it holds plain pointers to the host and the SDK; the SDK goes
  // before the host because HostShareSdk keeps a reference to it.
  if (AndroidPlugins* live = gPlugin.Get()) DestroyImmediate(live->gameObject());
  gPlugin.Reset();
  sdk_.reset();
  host_ = std::move(host);
}

void PlatformPlugins::SetShareSdk(std::unique_ptr<ShareSdk> sdk) {
  if (AndroidPlugins* live = gPlugin.Get()) DestroyImmediate(live->gameObject());
  gPlugin.Reset();
  sdk_ = std::move(sdk);
}

}  // namespace qv::game
