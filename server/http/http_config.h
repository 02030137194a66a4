#pragma once
// Settings of the web side: the "http" section of the server's config file.
// Every key is optional; an absent key keeps the default below.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qv::server {

struct HttpConfig {
  std::string address = "0.0.0.0";
  std::uint16_t port = 8080;  // 0 picks a free port (tests)
  /// Path the share service's two endpoints hang under; starts and ends with "/".
  std::string shareBasePath = "/share/";
  std::int64_t coinsPerShare = 50;
  /// The share day ends at midnight in this fixed offset from UTC (Asia/Shanghai keeps +8 all
  /// year).
  int utcOffsetMinutes = 8 * 60;
  /// Where the share page's download button leads.
  std::string downloadUrl = "market://details?id=com.quivra.player";
  std::size_t maxBodyBytes = 16 * 1024;
  std::size_t maxHeaderBytes = 8 * 1024;
  /// A request (or the wait for the next one on a kept-alive connection) must arrive within this.
  int readTimeoutSeconds = 15;
  /// A kept-alive connection with no next request begun within this is closed: idle
  /// connections hold descriptors that new clients need.
  int keepAliveIdleSeconds = 5;
  int writeTimeoutSeconds = 15;
  std::size_t maxConnections = 10000;
  /// Open connections from one address; more are refused, so one address cannot take them all.
  std::size_t maxConnectionsPerAddress = 100;
  /// Pages (origins such as "https://quivra.example") allowed to open the game's
  /// WebSocket besides the server's own origin.
  std::vector<std::string> allowedOrigins;
  /// The web build's folder served under /play/; empty: none (a 404 page says how to get one).
  std::string webRoot;
};

/// "http://host[:port]" or "https://…", lower case, without a path: how browsers write Origin.
bool IsOriginShape(std::string_view origin);

/// Reads `section` (an object, or null for all defaults) over the defaults.
/// On a bad value or an unknown key: nullopt, with `error` naming the key.
std::optional<HttpConfig> ParseHttpConfig(const nlohmann::json& section, std::string& error);

}  // namespace qv::server
