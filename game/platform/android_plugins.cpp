/*
 * Turns the game's share, login and payment requests into calls on the host activity or the
 * social-sharing SDK, and routes the later answers back to the stored completions. A request
 * stores its action first and then makes its call; the answer arrives as an underscore-separated
 * text from the host or through an SDK handler, and is reduced to a PayResult. Login takes one of
 * two routes, chosen by the distribution channel, and both end in AnswerLogin. A share first waits
 * for a screen capture, so its content is put together in a continuation.
 */
#include "game/platform/android_plugins.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "engine/core/config.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "game/data/language.h"
#include "game/platform/gloabl_config.h"
#include "game/platform/host_share_sdk.h"
#include "game/platform/wx_user_info.h"

namespace qv::game {
namespace {

// Keeps empty pieces and returns at least one element, so callers may read element 0 unchecked:
// "0_abc" gives "0" and "abc", "0_" gives "0" and "", and "" gives a single "".
std::vector<std::string> SplitAt(const std::string& data, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    size_t cut = data.find(sep, at);
    out.push_back(data.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos) return out;
    at = cut + 1;
  }
}

// The host's result code; a field that is not a whole number reads as a failure.
PayResult ReadResult(const std::string& field) {
  int value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Both tests are needed: from_chars stops at the first character it can't use, so "12x" parses
  // as 12 without an error and only the end pointer shows the leftover. An empty field fails
  // through the error code.
  if (ec != std::errc() || end != field.data() + field.size()) {
    QV_LOG_WARN("channel plugin: result code '" << field << "' is not a number");
    return PayResult::Fial;
  }
  // The cast keeps numbers that have no enumerator, such as the 2 that SDKLoginCallback tests for.
  return PayResult(value);
}

}  // namespace

QV_REGISTER_COMPONENT(AndroidPlugins)

void AndroidPlugins::RegisterMessages(MessageTable<AndroidPlugins>& m) {
  // The strings are the names the host sends, so they must stay as they are even if a method is
  // renamed.
  m.Add("SDKLoginCallback", &AndroidPlugins::SDKLoginCallback);
  m.Add("SDKPayCallback", &AndroidPlugins::SDKPayCallback);
  m.Add("ShareSDKResult", &AndroidPlugins::ShareSDKResult);
}

// The SDK is held by a plain pointer and may outlive this component; without this it would keep a
// handler that no longer exists.
void AndroidPlugins::OnDestroy() {
  if (ssdk) ssdk->Subscribe(nullptr);
}

// For user 42 the query is "userid=42", and with English set "userid=42&lang=en".
std::string AndroidPlugins::ShareLink(int userID) {
  std::string link = Config::GetString("net.sharePageHost") +
                     "/Flintfolk/shareDownloadPage?userid=" + std::to_string(userID);
  // A friend of an English player gets the page in English; Chinese links stay as they were.
  if (Language::IsEnglish()) link += "&lang=en";
  return link;
}

// Falls back to aibei when there is no GloablConfig, which sends SDKLogin down the WeChat route.
channelID AndroidPlugins::Channel() {
  GloablConfig* config = GloablConfig::Instance();
  return config ? config->gChannelID : channelID::aibei;
}

void AndroidPlugins::Call(std::string_view method, std::span<const HostArg> args) {
  if (androidJO)
    androidJO->Call(method, args);
  else
    QV_LOG_WARN("channel plugin: no host, " << method << " dropped");
}

void AndroidPlugins::SetShareSdk(ShareSdk* sdk) {
  // The old SDK is released before the new one is subscribed, so setting the same SDK again still
  // ends subscribed.
  if (ssdk) ssdk->Subscribe(nullptr);
  ssdk = sdk;
  if (ssdk) ssdk->Subscribe(this);
}

void AndroidPlugins::SDKInit() { Call("SDKInit", {}); }

void AndroidPlugins::SDKLogin(LoginAction action) {
  // Stored before the call, since an SDK may answer from inside the request, as DesktopShareSdk
  // does.
  m_LoginAction = std::move(action);
  if (Channel() != channelID::aibei)
    Call("SDKLogin", {});
  else
    WeChatLogin();
}

void AndroidPlugins::SDKLoginWX(LoginAction action) {
  m_LoginAction = std::move(action);
  WeChatLogin();
}

void AndroidPlugins::WeChatLogin() {
  if (!ssdk) {
    QV_LOG_WARN("channel plugin: no social-sharing SDK for the WeChat login");
    return;
  }
  // An authorised account goes straight to its user information; otherwise AuthResultHandler asks
  // for it once authorisation succeeds.
  if (ssdk->IsAuthorized(platform::WeChat))
    ssdk->GetUserInfo(platform::WeChat);
  else
    ssdk->Authorize(platform::WeChat);
}

void AndroidPlugins::SDKShare(const std::string& title, const std::string& text, int userID,
                              platform platformType, int /*contentType*/, ShareAction action) {
  m_shareAction = std::move(action);
  GloablConfig* config = GloablConfig::Instance();
  if (!config) {
    AnswerShare(PayResult::Fial);
    return;
  }
  // The capture ends in a later frame, when this component may be gone; the handle then yields
  // null and the continuation does nothing. The texts are captured by value for the same reason.
  Handle<AndroidPlugins> me = this;
  config->StartCapture(
      [me, title, text, userID, platformType](const std::string& path) {
        AndroidPlugins* self = me.Get();
        if (!self) return;
        ShareContent content;
        content.text = text;
        content.imagePath = path;
        content.title = title;
        content.url = ShareLink(userID);
        content.shareType = 4;
        if (self->ssdk)
          self->ssdk->ShareContentTo(platformType, content);
        else
          self->AnswerShare(PayResult::Fial);
      },
      // Left unanswered, a share-to-revive dialog would wait for ever.
      [me](const std::string&) {
        if (AndroidPlugins* self = me.Get()) self->AnswerShare(PayResult::Fial);
      });
}

void AndroidPlugins::AnswerShare(PayResult result) {
  // Emptying the member first also lets the action start another share: the new action is not
  // wiped when this one returns.
  if (ShareAction action = std::exchange(m_shareAction, nullptr)) action(result);
}

void AndroidPlugins::AnswerLogin(PayResult result, const std::string& a, const std::string& b) {
  if (LoginAction action = std::exchange(m_LoginAction, nullptr)) action(result, a, b);
}

void AndroidPlugins::SDKPay(PayAction action, const std::vector<std::string>& pParams) {
  m_payAction = std::move(action);
  QV_LOG_INFO("SDKPay " << pParams.size());
  // One to ten parameters are passed on in their given order, under the same host method as
  // SDKFPPay.
  if (pParams.empty() || pParams.size() > 10) return;
  std::vector<HostArg> args(pParams.begin(), pParams.end());
  Call("SDKFPPay", args);
}

void AndroidPlugins::SDKFPPay(const std::string& OrderID, const std::string& BuyInfo,
                              const std::string& Desc, int price, int type, PayAction) {
  const HostArg args[] = {OrderID, BuyInfo, Desc, price, type};
  Call("SDKFPPay", args);
}

void AndroidPlugins::SDKAiBeiPay(const std::string& _params, PayAction action) {
  m_payAction = std::move(action);
  const HostArg args[] = {_params};
  Call("SDKIAPPay", args);
}

// "0_A7" runs the action with Success and "A7"; "-1" alone gives Fial and an empty text. Fields
// after the second are not passed to the action.
void AndroidPlugins::SDKPayCallback(const std::string& data) {
  QV_LOG_INFO("SDKPayCallback  " << data);
  std::vector<std::string> fields = SplitAt(data, '_');
  if (PayAction action = std::exchange(m_payAction, nullptr))
    action(ReadResult(fields[0]), fields.size() > 1 ? fields[1] : std::string());
  // The listener gets the whole unsplit text, whether or not an action was pending.
  if (m_pluginsList) m_pluginsList->SDKPayCallback(data);
}

void AndroidPlugins::SDKLoginCallback(const std::string& data) {
  QV_LOG_INFO("SDKLoginCallback  " << data);
  std::vector<std::string> fields = SplitAt(data, '_');
  // Missing fields read as empty texts.
  fields.resize(std::max<size_t>(fields.size(), 3));
  PayResult code = ReadResult(fields[0]);
  // Code 2 does not answer the login, which stays pending; on the tx channel it completes the
  // pending share instead. Other codes do answer it: on huawei, "0_u5_k" gives Success, "1002_u5"
  // and "k".
  if (int(code) != 2) {
    AnswerLogin(code, std::to_string(int(Channel())) + "_" + fields[1], fields[2]);
  } else if (Channel() == channelID::tx) {
    AnswerShare(PayResult::Success);
  }
  if (m_pluginsList) m_pluginsList->SDKLoginCallback(data);
}

void AndroidPlugins::AuthResultHandler(int, ResponseState state, platform type,
                                       const nlohmann::json&) {
  if (state == ResponseState::Success) {
    // The login action stays pending here; GetUserInfoResultHandler answers it.
    if (ssdk) ssdk->GetUserInfo(type);
  } else if (state == ResponseState::Fail) {
    QV_LOG_INFO("WeChat authorisation failed");
  } else if (state == ResponseState::Cancel) {
    QV_LOG_INFO("WeChat authorisation cancelled");
  }
}

void AndroidPlugins::GetUserInfoResultHandler(int, ResponseState state, platform,
                                              const nlohmann::json& result) {
  if (state == ResponseState::Success) {
    // FromJson takes text, so the parsed result is written out again; a reply it can't read counts
    // as a failed login.
    std::optional<WXUserInfo> info = WXUserInfo::FromJson(result.dump());
    if (info)
      AnswerLogin(PayResult::Success, info->openid, info->nickname);
    else
      AnswerLogin(PayResult::Fial, "", "");
  } else if (state == ResponseState::Fail || state == ResponseState::Cancel) {
    AnswerLogin(PayResult::Fial, "", "");
  }
}

// A state other than these three leaves the share pending.
void AndroidPlugins::ShareResultHandler(int, ResponseState state, platform, const nlohmann::json&) {
  if (state == ResponseState::Success)
    AnswerShare(PayResult::Success);
  else if (state == ResponseState::Fail || state == ResponseState::Cancel)
    AnswerShare(PayResult::Fial);
}

void AndroidPlugins::ShareSDKResult(const std::string& text) {
  // The cast also gives null when no SDK is set, so that case is dropped with the same warning.
  if (auto* host = dynamic_cast<HostShareSdk*>(ssdk))
    host->Deliver(text);
  else
    QV_LOG_WARN("channel plugin: an SDK result without the host's SDK, dropped");
}

}  // namespace qv::game
