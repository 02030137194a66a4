#pragma once
// AndroidPlugins: the channel plugin — sharing through the social-sharing SDK with a
// screen capture and a download link, and the channel's payment and login calls on the
// host activity. It lives on the persistent scene object "PlatformPlugins", to which the
// host sends "SDKLoginCallback", "SDKPayCallback" and the SDK's "ShareSDKResult".
//
// Each kind of request keeps only its latest pending completion, and a completion runs
// once: it is cleared before it runs, so a repeated callback finds nothing pending.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "game/platform/i_plugins.h"
#include "game/platform/plugin_host.h"

namespace qv {
template <class T>
class MessageTable;
}

namespace qv::game {

class HostShareSdk;

class AndroidPlugins : public Component, public IPlugins, public ILoginAShare {
  QV_COMPONENT(AndroidPlugins)

 public:
  /// The link a share carries: the share-page host, then the download page for `userID`.
  static std::string ShareLink(int userID);

  ShareSdk* ssdk = nullptr;
  /// The host activity's calls (owned by the PlatformPlugins holder).
  PluginHost* androidJO = nullptr;
  IPlatformPlugins* m_pluginsList = nullptr;
  ShareAction m_shareAction;
  PayAction m_payAction;
  LoginAction m_LoginAction;

  // IPlugins
  void SetShareSdk(ShareSdk* sdk) override;
  void SDKInit() override;
  void SDKLogin(LoginAction action) override;
  void SDKLoginWX(LoginAction action) override;
  void SDKLogout() override {}
  void SDKShare(const std::string& title, const std::string& text, int userID,
                platform platformType, int contentType, ShareAction action) override;
  void SDKPay(PayAction action, const std::vector<std::string>& pParams) override;
  void SDKFPPay(const std::string& OrderID, const std::string& BuyInfo, const std::string& Desc,
                int price, int type, PayAction action) override;
  void SDKLoginCallback(const std::string& data) override;
  void SDKPayCallback(const std::string& data) override;
  void SDKAiBeiPay(const std::string& _params, PayAction action) override;
  void RegCallback(IPlatformPlugins* p) override { m_pluginsList = p; }

  // ILoginAShare
  void AuthResultHandler(int reqID, ResponseState state, platform type,
                         const nlohmann::json& result) override;
  void GetUserInfoResultHandler(int reqID, ResponseState state, platform type,
                                const nlohmann::json& result) override;
  void ShareResultHandler(int reqID, ResponseState state, platform type,
                          const nlohmann::json& result) override;

  /// The host SDK's answer (HostShareSdk's text); ignored with any other SDK.
  void ShareSDKResult(const std::string& text);

  static void RegisterMessages(MessageTable<AndroidPlugins>& m);
  void OnDestroy() override;

 private:
  void WeChatLogin();
  void AnswerShare(PayResult result);
  void AnswerLogin(PayResult result, const std::string& a, const std::string& b);
  void Call(std::string_view method, std::span<const HostArg> args);
  static channelID Channel();
};

}  // namespace qv::game
