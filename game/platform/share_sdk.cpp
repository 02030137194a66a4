/*
 * Fills the sharing settings from the configuration: the two app-wide keys, then one entry per
 * WeChat target, with defaults from a small table.
 */
#include "game/platform/share_sdk.h"

#include "engine/core/config.h"

namespace qv::game {

ShareSdkSettings ShareSdkSettings::Load() {
  ShareSdkSettings s;
  s.appKey = Config::GetString("sdk.wechatAppKey");
  s.appSecret = Config::GetString("sdk.wechatAppSecret");
  struct Default {
    const char* section;
    platform type;
    const char* sortId;
    bool bypassApproval;
  };
  // Row order fixes each target's index in `s.targets`, and the row count must match that array's
  // size.
  static constexpr Default kTargets[3] = {
      {"sdk.wechat.", platform::WeChat, "5", true},
      {"sdk.wechatMoments.", platform::WeChatMoments, "6", false},
      {"sdk.wechatFavorites.", platform::WeChatFavorites, "7", false},
  };
  for (int i = 0; i < 3; ++i) {
    const Default& d = kTargets[i];
    // The section ends in a dot, so adding "enabled" gives "sdk.wechat.enabled".
    const std::string key = d.section;
    ShareTargetSettings& t = s.targets[i];
    t.type = d.type;
    t.sortId = d.sortId;
    t.enabled = Config::GetBool(key + "enabled", true);
    t.appId = Config::GetString(key + "appId");
    t.appSecret = Config::GetString(key + "appSecret");
    t.userName = Config::GetString(key + "userName");
    t.path = Config::GetString(key + "path");
    t.bypassApproval = Config::GetBool(key + "bypassApproval", d.bypassApproval);
  }
  return s;
}

}  // namespace qv::game
