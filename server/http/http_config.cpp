/*
 * Turns the JSON section of the web side into a settings struct, starting from the defaults and
 * overwriting them key by key. Each known key has its own check of type and, for numbers, of
 * range. The first failure ends the parse with a message naming the key, so a caller gets a
 * complete configuration or none.
 */
#include "server/http/http_config.h"

#include <nlohmann/json.hpp>

namespace qv::server {
namespace {

bool ReadInt(const nlohmann::json& value, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (!value.is_number_integer()) return false;
  std::int64_t v = value.get<std::int64_t>();
  // An unsigned value beyond the signed range turns negative in v: 18446744073709551615 becomes
  // -1, which would pass a range of -840 to 840. Comparing it unsigned first stops that, and needs
  // hi to be zero or more.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(hi)) return false;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// The base path becomes part of route matching, so keep it to plain path characters.
bool IsPlainPath(const std::string& path) {
  // A lone "/" passes, being its own first and last character.
  if (path.empty() || path.size() > 200 || path.front() != '/' || path.back() != '/')
    return false;
  if (path.find("//") != std::string::npos) return false;
  for (unsigned char c : path) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '/' || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool IsOriginShape(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("http://"))
    rest = origin.substr(7);
  else if (origin.starts_with("https://"))
    rest = origin.substr(8);
  else
    return false;
  if (rest.empty() || rest.size() > 255) return false;
  for (char c : rest) {
    // Upper case, "/", "?" and "@" fail, which rules out a path, a query or a user part. The colon
    // and brackets let through ports and IPv6 hosts such as "[::1]:8080".
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ||
              c == '[' || c == ']';
    if (!ok) return false;
  }
  // Refuses an empty host as in ":80" and an empty port as in "host:".
  return rest.front() != ':' && rest.back() != ':';
}

std::optional<HttpConfig> ParseHttpConfig(const nlohmann::json& section, std::string& error) {
  HttpConfig config;
  if (section.is_null()) return config;
  if (!section.is_object()) {
    error = "http: expected an object";
    return std::nullopt;
  }
  for (const auto& [key, value] : section.items()) {
    // Keys starting with an underscore are skipped whatever they hold, so they can carry notes.
    if (!key.empty() && key.front() == '_') continue;
    std::int64_t n = 0;
    bool ok = true;
    if (key == "address") {
      ok = value.is_string() && !value.get<std::string>().empty();
      if (ok) config.address = value.get<std::string>();
    } else if (key == "port") {
      ok = ReadInt(value, 0, 65535, n);
      // After a failed ReadInt n is still 0 and is stored all the same; that does no harm, because
      // the check after the chain then drops the whole configuration. The other number keys work
      // alike.
      config.port = static_cast<std::uint16_t>(n);
    } else if (key == "shareBasePath") {
      ok = value.is_string() && IsPlainPath(value.get<std::string>());
      if (ok) config.shareBasePath = value.get<std::string>();
    } else if (key == "coinsPerShare") {
      ok = ReadInt(value, 0, 1000000, n);
      config.coinsPerShare = n;
    } else if (key == "utcOffsetMinutes") {
      ok = ReadInt(value, -14LL * 60, 14LL * 60, n);
      config.utcOffsetMinutes = static_cast<int>(n);
    } else if (key == "downloadUrl") {
      ok = value.is_string() && !value.get<std::string>().empty();
      if (ok) config.downloadUrl = value.get<std::string>();
    } else if (key == "maxBodyBytes") {
      ok = ReadInt(value, 1024, 1 << 20, n);
      config.maxBodyBytes = static_cast<std::size_t>(n);
    } else if (key == "maxHeaderBytes") {
      ok = ReadInt(value, 1024, 1 << 20, n);
      config.maxHeaderBytes = static_cast<std::size_t>(n);
    } else if (key == "readTimeoutSeconds") {
      ok = ReadInt(value, 1, 3600, n);
      config.readTimeoutSeconds = static_cast<int>(n);
    } else if (key == "keepAliveIdleSeconds") {
      ok = ReadInt(value, 1, 3600, n);
      config.keepAliveIdleSeconds = static_cast<int>(n);
    } else if (key == "maxConnectionsPerAddress") {
      ok = ReadInt(value, 1, 1000000, n);
      config.maxConnectionsPerAddress = static_cast<std::size_t>(n);
    } else if (key == "writeTimeoutSeconds") {
      ok = ReadInt(value, 1, 3600, n);
      config.writeTimeoutSeconds = static_cast<int>(n);
    } else if (key == "maxConnections") {
      ok = ReadInt(value, 1, 1000000, n);
      config.maxConnections = static_cast<std::size_t>(n);
    } else if (key == "allowedOrigins") {
      ok = value.is_array();
      // A value that is not an array is replaced by an empty one here, so the loop has nothing to
      // visit. Once one origin fails, ok stays false for the rest.
      for (const auto& origin : ok ? value : nlohmann::json::array()) {
        ok = ok && origin.is_string() && IsOriginShape(origin.get<std::string>());
        if (ok) config.allowedOrigins.push_back(origin.get<std::string>());
      }
    } else if (key == "webRoot") {
      // An empty string is accepted here, unlike for the address and the download link.
      ok = value.is_string();
      if (ok) config.webRoot = value.get<std::string>();
    } else {
      error = "http." + key + ": unknown key";
      return std::nullopt;
    }
    if (!ok) {
      error = "http." + key + ": bad value " + value.dump();
      return std::nullopt;
    }
  }
  return config;
}

}  // namespace qv::server
