#pragma once
// IPlugins: the channel plugin's contract with the game and the host application —
// sharing (the one the game uses: the menu's share button, the share-to-revive dialog),
// the channel's payments and the login, which the host side may drive.
//
// IPlatformPlugins: a listener that hears every login and pay callback text.

#include <functional>
#include <string>
#include <vector>

#include "game/platform/channel_id.h"
#include "game/platform/share_sdk.h"

namespace qv::game {

class IPlatformPlugins {
 public:
  virtual ~IPlatformPlugins() = default;
  virtual void SDKLoginCallback(const std::string& s) = 0;
  virtual void SDKPayCallback(const std::string& s) = 0;
};

class IPlugins {
 public:
  using ShareAction = std::function<void(PayResult)>;
  using PayAction = std::function<void(PayResult, const std::string&)>;
  using LoginAction = std::function<void(PayResult, const std::string&, const std::string&)>;

  virtual ~IPlugins() = default;
  /// Hands over the social-sharing SDK; the plugin subscribes its result handlers to it.
  virtual void SetShareSdk(ShareSdk* sdk) = 0;
  virtual void SDKInit() = 0;
  virtual void SDKLogin(LoginAction action) = 0;
  virtual void SDKLoginWX(LoginAction action) = 0;
  virtual void SDKLogout() = 0;
  /// Captures the screen and shares it with a download link for `userID`; `action` hears
  /// the outcome. `contentType` is not used: a share is always a web page.
  virtual void SDKShare(const std::string& title, const std::string& text, int userID,
                        platform platformType, int contentType, ShareAction action) = 0;
  /// Pays through the channel with 1 to 10 texts; other counts call nothing.
  virtual void SDKPay(PayAction action, const std::vector<std::string>& pParams) = 0;
  virtual void SDKFPPay(const std::string& OrderID, const std::string& BuyInfo,
                        const std::string& Desc, int price, int type, PayAction action) = 0;
  virtual void SDKLoginCallback(const std::string& data) = 0;
  virtual void SDKPayCallback(const std::string& data) = 0;
  virtual void SDKAiBeiPay(const std::string& _params, PayAction action) = 0;
  virtual void RegCallback(IPlatformPlugins* p) = 0;
};

}  // namespace qv::game
