/*
 * Turns share, login and user-info requests into host calls and the host's text answers into
 * handler calls. Every request first passes through InitOnce, so the host has its keys and targets
 * before anything else. The asynchronous requests return a number, which comes back in the text
 * given to Deliver and lets the handler match result to request.
 */
#include "game/platform/host_share_sdk.h"

#include <charconv>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "engine/core/log.h"

namespace qv::game {
namespace {

bool ReadInt(std::string_view s, int& out) {
  // The whole field must be a number: an empty field, "12a" or one too large for an int is
  // refused.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

HostShareSdk::HostShareSdk(PluginHost& host, ShareSdkSettings settings)
    : host_(host), settings_(std::move(settings)) {}

void HostShareSdk::InitOnce() {
  if (initialised_) return;
  // Set whatever the host call does, since Call reports nothing back; initialisation runs once per
  // object.
  initialised_ = true;
  nlohmann::json targets = nlohmann::json::array();
  for (const ShareTargetSettings& t : settings_.targets)
    targets.push_back({{"platform", int(t.type)},
                       {"sortId", t.sortId},
                       {"enabled", t.enabled},
                       {"appId", t.appId},
                       {"appSecret", t.appSecret},
                       {"userName", t.userName},
                       {"path", t.path},
                       {"bypassApproval", t.bypassApproval}});
  const HostArg args[] = {settings_.appKey, settings_.appSecret, targets.dump()};
  host_.Call("ShareSDKInit", args);
}

int HostShareSdk::ShareContentTo(platform type, const ShareContent& content) {
  InitOnce();
  // One counter serves all three kinds of request, so a share followed by a login gets 1 and 2,
  // and a number never depends on the kind to be unique.
  int req = nextRequest_++;
  // The host method's signature is made from these values, so their order and types must match it.
  // The enum is cast because HostArg holds only int or string.
  const HostArg args[] = {
      req,         int(type),        content.title, content.text, content.imagePath,
      content.url, content.shareType};
  host_.Call("ShareSDKShare", args);
  return req;
}

bool HostShareSdk::IsAuthorized(platform type) {
  InitOnce();
  return host_.CallBool("ShareSDKIsAuthorized", int(type));
}

int HostShareSdk::Authorize(platform type) {
  InitOnce();
  int req = nextRequest_++;
  const HostArg args[] = {req, int(type)};
  host_.Call("ShareSDKAuthorize", args);
  return req;
}

int HostShareSdk::GetUserInfo(platform type) {
  InitOnce();
  int req = nextRequest_++;
  const HostArg args[] = {req, int(type)};
  host_.Call("ShareSDKGetUserInfo", args);
  return req;
}

bool HostShareSdk::Deliver(std::string_view text) {
  // Four fields, then the JSON, which may hold "_" itself.
  std::vector<std::string_view> fields;
  size_t at = 0;
  // Cuts at the first four underscores only. "share_7_1_2_{"a_b":1}" gives share, 7, 1 and 2, and
  // leaves at on the brace; without the fourth underscore the text is refused, even if no JSON
  // would follow.
  while (fields.size() < 4) {
    size_t cut = text.find('_', at);
    if (cut == std::string_view::npos) break;
    fields.push_back(text.substr(at, cut - at));
    at = cut + 1;
  }
  int req = 0, state = 0, type = 0;
  if (fields.size() < 4 || !ReadInt(fields[1], req) || !ReadInt(fields[2], state) ||
      !ReadInt(fields[3], type) || state < 0 || state > 4) {
    QV_LOG_WARN("social-sharing SDK: unreadable result dropped");
    return false;
  }
  std::string_view json = text.substr(at);
  std::string why;
  // Missing or unreadable JSON becomes an empty object, so the handler still learns the request's
  // state.
  std::optional<nlohmann::json> parsed =
      json.empty() ? std::nullopt : JsonReader::Parse(json, why);
  nlohmann::json result = parsed ? std::move(*parsed) : nlohmann::json::object();
  if (!handler_) return true;
  auto s = ResponseState(state);
  auto p = platform(type);
  if (fields[0] == "auth")
    handler_->AuthResultHandler(req, s, p, result);
  else if (fields[0] == "userinfo")
    handler_->GetUserInfoResultHandler(req, s, p, result);
  else if (fields[0] == "share")
    handler_->ShareResultHandler(req, s, p, result);
  else {
    QV_LOG_WARN("social-sharing SDK: result of unknown kind dropped");
    return false;
  }
  return true;
}

}  // namespace qv::game
