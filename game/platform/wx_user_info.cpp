/*
 * Reads WeChat user information from JSON text into a WXUserInfo. Text that does not parse or is
 * not an object gives nullopt; a missing or wrongly typed field just keeps its default, so a
 * record may come back partly filled.
 */
#include "game/platform/wx_user_info.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_reader.h"
#include "engine/core/log.h"

namespace qv::game {
namespace {

void ReadText(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) out = it->get<std::string>();
}

}  // namespace

std::optional<WXUserInfo> WXUserInfo::FromJson(std::string_view json) {
  std::string why;
  std::optional<nlohmann::json> parsed = JsonReader::Parse(json, why);
  nlohmann::json j = parsed ? std::move(*parsed) : nlohmann::json();
  if (!parsed || !j.is_object()) {
    QV_LOG_WARN("WeChat user information is not a JSON object");
    return std::nullopt;
  }
  WXUserInfo info;
  ReadText(j, "country", info.country);
  ReadText(j, "province", info.province);
  ReadText(j, "headimgurl", info.headimgurl);
  ReadText(j, "unionid", info.unionid);
  ReadText(j, "openid", info.openid);
  ReadText(j, "nickname", info.nickname);
  ReadText(j, "city", info.city);
  ReadText(j, "language", info.language);
  // Only a JSON integer counts: "1" in quotes or 1.0 leaves `sex` unchanged. In `privilege`,
  // entries that are not strings are dropped, so ["a", 3, "b"] becomes "a", "b".
  if (auto it = j.find("sex"); it != j.end() && it->is_number_integer()) info.sex = it->get<int>();
  if (auto it = j.find("privilege"); it != j.end() && it->is_array())
    for (const auto& p : *it)
      if (p.is_string()) info.privilege.push_back(p.get<std::string>());
  return info;
}

}  // namespace qv::game
