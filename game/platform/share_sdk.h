#pragma once
// ShareSdk: the social-sharing SDK as the channel plugin sees it — share a picture with
// title, text and link to a WeChat target, and the WeChat authorisation with its user
// information. Every request answers later through the subscribed ILoginAShare, on the
// main thread, with the request number the request returned.
//
// Two stand behind it: DesktopShareSdk (no SDK on a desktop: it logs what would be shared
// and answers success) and the Android host's SDK, reached through the plugin host.

#include <string>

#include <nlohmann/json.hpp>

namespace qv::game {

/// Share and login targets, numbered as the SDK numbers them.
enum class platform {
  WeChat = 22,
  WeChatMoments = 23,
  WeChatFavorites = 37,
};

/// How far an SDK request got.
enum class ResponseState {
  Begin = 0,
  Success = 1,
  Fail = 2,
  Cancel = 3,
  BeginUPLoad = 4,
};

/// What a share carries.
struct ShareContent {
  std::string text;
  std::string imagePath;
  std::string title;
  std::string url;
  /// 4: a web page (the link, with the picture as its preview).
  int shareType = 4;
};

/// The three result handlers the plugin subscribes to the SDK.
class ILoginAShare {
 public:
  virtual ~ILoginAShare() = default;
  virtual void AuthResultHandler(int reqID, ResponseState state, platform type,
                                 const nlohmann::json& result) = 0;
  virtual void GetUserInfoResultHandler(int reqID, ResponseState state, platform type,
                                        const nlohmann::json& result) = 0;
  virtual void ShareResultHandler(int reqID, ResponseState state, platform type,
                                  const nlohmann::json& result) = 0;
};

class ShareSdk {
 public:
  virtual ~ShareSdk() = default;
  /// The handler every later result goes to; null unsubscribes.
  virtual void Subscribe(ILoginAShare* handler) = 0;
  /// Returns the request number the result will carry.
  virtual int ShareContentTo(platform type, const ShareContent& content) = 0;
  virtual bool IsAuthorized(platform type) = 0;
  virtual int Authorize(platform type) = 0;
  virtual int GetUserInfo(platform type) = 0;
};

/// One share target of the SDK's settings. The secrets are read, never written out.
struct ShareTargetSettings {
  platform type = platform::WeChat;
  std::string sortId;
  bool enabled = true;
  std::string appId;
  std::string appSecret;
  /// WeChat only: the mini-program that a share can open.
  std::string userName;
  std::string path;
  bool bypassApproval = false;
};

/// The SDK's keys and targets from the configuration ("sdk.wechatAppKey",
/// "sdk.wechatAppSecret", "sdk.shareTargets"), with the three WeChat targets by default.
struct ShareSdkSettings {
  std::string appKey;
  std::string appSecret;
  ShareTargetSettings targets[3];

  static ShareSdkSettings Load();
};

}  // namespace qv::game
