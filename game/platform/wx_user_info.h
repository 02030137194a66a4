#pragma once
// WXUserInfo: the WeChat user record a login through the social-sharing SDK returns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::game {

struct WXUserInfo {
  std::string country;
  std::string province;
  std::string headimgurl;
  std::string unionid;
  std::string openid;
  std::string nickname;
  std::string city;
  int sex = 0;
  std::string language;
  std::vector<std::string> privilege;

  /// Reads the record from the SDK's result as JSON text; nullopt (logged) when the text
  /// is not a JSON object. Missing members stay empty; members of the wrong kind too.
  static std::optional<WXUserInfo> FromJson(std::string_view json);
};

}  // namespace qv::game
