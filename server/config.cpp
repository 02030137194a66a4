#include "server/config.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

#include "server/cluster/cluster_link.h"

namespace qv::server {
namespace {

bool ReadInt(const nlohmann::json& value, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (!value.is_number_integer()) return false;
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) return false;
  std::int64_t v = value.get<std::int64_t>();
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

constexpr std::int64_t kHour = 3600 * 1000;

bool ParseGame(const nlohmann::json& section, GameConfig& game, std::string& error) {
  if (!section.is_object()) {
    error = "game: expected an object";
    return false;
  }
  for (const auto& item : section.items()) {
    // Named, not a structured binding: the lambdas below use it, which clang 14 (the fuzz
    // build's compiler) cannot capture.
    const std::string& key = item.key();
    const nlohmann::json& value = item.value();
    if (!key.empty() && key.front() == '_') continue;
    std::int64_t n = 0;
    bool ok = true;
    auto millis = [&](Millis& out, std::int64_t lo) {
      ok = ReadInt(value, lo, kHour, n);
      if (ok) out = Millis(n);
    };
    auto integer = [&](auto& out, std::int64_t lo, std::int64_t hi) {
      ok = ReadInt(value, lo, hi, n);
      if (ok) out = static_cast<std::remove_reference_t<decltype(out)>>(n);
    };
    if (key == "address") {
      ok = value.is_string() && !value.get<std::string>().empty();
      if (ok) game.address = value.get<std::string>();
    } else if (key == "port") {
      integer(game.port, 0, 65535);
    } else if (key == "matchWaitMs") {
      millis(game.matchWait, 1);
    } else if (key == "readyTimeoutMs") {
      millis(game.readyTimeout, 1);
    } else if (key == "roundSeconds") {
      integer(game.roundSeconds, 1, 3600);
    } else if (key == "shotLandingMs") {
      millis(game.shotLanding, 0);
    } else if (key == "lateShotGraceMs") {
      millis(game.lateShotGrace, 0);
    } else if (key == "resultGraceMs") {
      millis(game.resultGrace, 1);
    } else if (key == "rejoinSeconds") {
      integer(game.rejoinSeconds, 0, 600);
    } else if (key == "rejoinMaxLines") {
      integer(game.rejoinMaxLines, 1, 1000000);
    } else if (key == "loginTimeoutMs") {
      millis(game.loginTimeout, 1);
    } else if (key == "banCheckMs") {
      millis(game.banCheck, 100);
    } else if (key == "idleTimeoutMs") {
      ok = ReadInt(value, 1, 24 * kHour, n);
      if (ok) game.idleTimeout = Millis(n);
    } else if (key == "maxLineBytes") {
      integer(game.maxLineBytes, 256, 1 << 20);
    } else if (key == "maxLinesPerSecond") {
      integer(game.maxLinesPerSecond, 1, 1000000);
    } else if (key == "maxAimsPerSecond") {
      integer(game.maxAimsPerSecond, 1, 1000000);
    } else if (key == "maxPendingWriteBytes") {
      integer(game.maxPendingWriteBytes, 4096, 1 << 30);
    } else if (key == "maxConnectionsPerAddress") {
      integer(game.maxConnectionsPerAddress, 1, 10000000);
    } else if (key == "newIdentitiesPerMinute") {
      integer(game.newIdentitiesPerMinute, 1, 100000000);
    } else if (key == "maxConnections") {
      integer(game.maxConnections, 1, 10000000);
    } else if (key == "maxScore") {
      integer(game.maxScore, 0, std::int64_t{1} << 53);
    } else if (key == "scorePostBurst") {
      integer(game.scorePostBurst, 1, 1000000);
    } else if (key == "scorePostsPerSecond") {
      ok = value.is_number() && value.get<double>() > 0 && value.get<double>() <= 1e6;
      if (ok) game.scorePostsPerSecond = value.get<double>();
    } else if (key == "heroIds" || key == "weaponIds") {
      std::vector<int> ids;
      ok = value.is_array() && !value.empty();
      for (const auto& id : ok ? value : nlohmann::json::array()) {
        ok = ok && ReadInt(id, INT32_MIN, INT32_MAX, n);
        if (ok) ids.push_back(static_cast<int>(n));
      }
      if (ok) (key == "heroIds" ? game.heroIds : game.weaponIds) = std::move(ids);
    } else if (key == "endlessMaxScorePerKill") {
      integer(game.endlessMaxScorePerKill, 1, 1 << 30);
    } else if (key == "endlessMinKillMs") {
      millis(game.endlessMinKill, 1);
    } else if (key == "pairDuelsPerDay") {
      integer(game.pairDuelsPerDay, 1, 1000000);
    } else if (key == "survivorReportMs") {
      millis(game.survivorReportWait, 1);
    } else if (key == "keepAliveIdleSeconds") {
      integer(game.keepAliveIdleSeconds, 1, 86400);
    } else if (key == "keepAliveIntervalSeconds") {
      integer(game.keepAliveIntervalSeconds, 1, 86400);
    } else if (key == "keepAliveCount") {
      integer(game.keepAliveCount, 1, 100);
    } else {
      error = "game." + key + ": unknown key";
      return false;
    }
    if (!ok) {
      error = "game." + key + ": bad value " + value.dump();
      return false;
    }
  }
  return true;
}

bool ParseStorage(const nlohmann::json& section, StorageLimits& limits, std::string& error) {
  if (!section.is_object()) {
    error = "storage: expected an object";
    return false;
  }
  for (const auto& [key, value] : section.items()) {
    if (!key.empty() && key.front() == '_') continue;
    std::int64_t n = 0;
    std::size_t* out = nullptr;
    if (key == "maxQueuedLogins") {
      out = &limits.maxQueuedLogins;
    } else if (key == "maxQueuedJobs") {
      out = &limits.maxQueuedJobs;
    } else if (key == "maxPendingScorePosts") {
      out = &limits.maxPendingScorePosts;
    } else if (key == "scoreGroup") {
      out = &limits.scoreGroup;
    } else {
      error = "storage." + key + ": unknown key";
      return false;
    }
    if (!ReadInt(value, 1, 10000000, n)) {
      error = "storage." + key + ": bad value " + value.dump();
      return false;
    }
    *out = static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<ServerConfig> ParseServerConfig(const nlohmann::json& root, std::string& error) {
  ServerConfig config;
  if (root.is_null()) return config;
  if (!root.is_object()) {
    error = "expected a JSON object";
    return std::nullopt;
  }
  for (const auto& [key, value] : root.items()) {
    if (!key.empty() && key.front() == '_') continue;
    bool ok = true;
    std::int64_t n = 0;
    if (key == "database") {
      ok = value.is_string();
      if (ok) config.database = value.get<std::string>();
    } else if (key == "logLevel") {
      ok = value.is_string() && Log::ParseLevel(value.get<std::string>(), config.logLevel);
    } else if (key == "logFormat") {
      ok = value.is_string() && Log::ParseFormat(value.get<std::string>(), config.logFormat);
    } else if (key == "threads") {
      ok = ReadInt(value, 1, 64, n);
      config.threads = static_cast<int>(n);
    } else if (key == "spinMicroseconds") {
      ok = ReadInt(value, 0, 10000, n);
      config.spin = std::chrono::microseconds(n);
    } else if (key == "adminAddress") {
      ok = value.is_string() && !value.get<std::string>().empty();
      if (ok) config.adminAddress = value.get<std::string>();
    } else if (key == "drainSeconds") {
      ok = ReadInt(value, 0, 3600, n);
      config.drainTimeout = std::chrono::seconds(n);
    } else if (key == "cluster") {
      std::string why;
      ok = value.is_string() && (value.get<std::string>().empty() || ParseRedisSpec(value.get<std::string>(), why));
      if (ok) config.cluster = value.get<std::string>();
      if (!why.empty()) {
        error = "cluster: " + why;
        return std::nullopt;
      }
    } else if (key == "clusterPassword") {
      ok = value.is_string();
      if (ok) config.clusterPassword = value.get<std::string>();
    } else if (key == "game") {
      if (!ParseGame(value, config.game, error)) return std::nullopt;
    } else if (key == "storage") {
      if (!ParseStorage(value, config.storage, error)) return std::nullopt;
    } else if (key == "http") {
      ok = value.is_object();
      if (ok) config.http = value;
    } else {
      error = key + ": unknown key";
      return std::nullopt;
    }
    if (!ok) {
      error = key + ": bad value " + value.dump();
      return std::nullopt;
    }
  }
  return config;
}

std::optional<ServerConfig> LoadServerConfig(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  nlohmann::json root = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (root.is_discarded()) {
    error = path + ": not valid JSON";
    return std::nullopt;
  }
  auto config = ParseServerConfig(root, error);
  if (!config) error = path + ": " + error;
  return config;
}

std::string DefaultDatabaseSpec() {
  namespace fs = std::filesystem;
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    base = ".";
  }
  fs::path dir = base / "quivra-server";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) QVS_LOG_WARN("cannot create " << dir.string() << ": " << ec.message());
  return "sqlite:" + (dir / "quivra.db").string();
}

std::string MaskDatabaseSpec(const std::string& spec) {
  std::string out = spec;
  // URI form: scheme://user:password@host/…
  static const std::regex userInfo(R"(^([A-Za-z][A-Za-z0-9+.-]*://[^:/@?#]*):[^@/?#]*@)");
  out = std::regex_replace(out, userInfo, "$1:***@", std::regex_constants::format_first_only);
  // password=… as a query parameter or a key/value pair
  static const std::regex keyValue(R"((^|[?&\s])password\s*=\s*('[^']*'|[^&\s]*))", std::regex::icase);
  out = std::regex_replace(out, keyValue, "$1password=***");
  return out;
}

}  // namespace qv::server
