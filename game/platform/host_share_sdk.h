#pragma once
// HostShareSdk: the social-sharing SDK that lives inside the Android host application,
// reached through the plugin host. Requests are the activity's methods
//   ShareSDKInit(appKey, appSecret, targetsJson)                      once, before the first
//   ShareSDKShare(reqID, platform, title, text, imagePath, url, shareType)
//   ShareSDKIsAuthorized(platform) -> boolean
//   ShareSDKAuthorize(reqID, platform), ShareSDKGetUserInfo(reqID, platform)
// and the host answers with the message "ShareSDKResult" to the scene object
// "PlatformPlugins", whose text is "<kind>_<reqID>_<state>_<platform>_<result JSON>" with
// kind "auth", "userinfo" or "share"; AndroidPlugins hands it to Deliver.

#include <string_view>

#include "game/platform/plugin_host.h"
#include "game/platform/share_sdk.h"

namespace qv::game {

class HostShareSdk final : public ShareSdk {
 public:
  HostShareSdk(PluginHost& host, ShareSdkSettings settings);

  void Subscribe(ILoginAShare* handler) override { handler_ = handler; }
  int ShareContentTo(platform type, const ShareContent& content) override;
  bool IsAuthorized(platform type) override;
  int Authorize(platform type) override;
  int GetUserInfo(platform type) override;

  /// Reads a "ShareSDKResult" text and calls the subscribed handler; false (logged) for a
  /// text that does not read.
  bool Deliver(std::string_view text);

 private:
  void InitOnce();

  PluginHost& host_;
  ShareSdkSettings settings_;
  ILoginAShare* handler_ = nullptr;
  bool initialised_ = false;
  int nextRequest_ = 1;
};

}  // namespace qv::game
