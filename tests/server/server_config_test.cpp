#include "server/admin/admin_service.h"
#include "server/config.h"
#include "server/http/http_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qv::server {
namespace {

TEST(ServerConfig, DatabasePasswordsAreMaskedInEveryForm) {
  struct Case {
    const char* spec;
    const char* shown;
  };
  const Case cases[] = {
      {"sqlite:/var/lib/q.db", "sqlite:/var/lib/q.db"},
      {"postgresql://quivra:s3cr%40t@db.example:5432/quivra", "postgresql://quivra:***@db.example:5432/quivra"},
      {"postgresql://quivra@db/quivra", "postgresql://quivra@db/quivra"},
      {"postgresql://db/quivra?user=q&password=hunter2&sslmode=require",
       "postgresql://db/quivra?user=q&password=***&sslmode=require"},
      {"postgres://u:p@h/d?password=x", "postgres://u:***@h/d?password=***"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskDatabaseSpec(c.spec), c.shown) << c.spec;
}

TEST(ServerConfig, TheShippedFileParsesToTheBuiltInDefaults) {
  std::string error;
  auto shipped = LoadServerConfig(QV_SOURCE_DIR "/server/quivra-server.json", error);
  ASSERT_TRUE(shipped) << error;
  GameConfig defaults;
  EXPECT_EQ(shipped->game.port, defaults.port);
  EXPECT_EQ(shipped->game.matchWait, defaults.matchWait);
  EXPECT_EQ(shipped->game.readyTimeout, defaults.readyTimeout);
  EXPECT_EQ(shipped->game.roundSeconds, defaults.roundSeconds);
  EXPECT_EQ(shipped->game.shotLanding, defaults.shotLanding);
  EXPECT_EQ(shipped->game.lateShotGrace, defaults.lateShotGrace);
  EXPECT_EQ(shipped->game.resultGrace, defaults.resultGrace);
  EXPECT_EQ(shipped->game.loginTimeout, defaults.loginTimeout);
  EXPECT_EQ(shipped->game.idleTimeout, defaults.idleTimeout);
  EXPECT_EQ(shipped->game.maxLineBytes, defaults.maxLineBytes);
  EXPECT_EQ(shipped->game.maxConnectionsPerAddress, defaults.maxConnectionsPerAddress);
  EXPECT_EQ(shipped->game.newIdentitiesPerMinute, defaults.newIdentitiesPerMinute);
  EXPECT_EQ(shipped->game.maxPendingWriteBytes, defaults.maxPendingWriteBytes);
  EXPECT_EQ(shipped->game.scorePostBurst, defaults.scorePostBurst);
  EXPECT_EQ(shipped->game.scorePostsPerSecond, defaults.scorePostsPerSecond);
  StorageLimits limits;
  EXPECT_EQ(shipped->storage.maxQueuedLogins, limits.maxQueuedLogins);
  EXPECT_EQ(shipped->storage.maxQueuedJobs, limits.maxQueuedJobs);
  EXPECT_EQ(shipped->storage.maxPendingScorePosts, limits.maxPendingScorePosts);
  EXPECT_EQ(shipped->storage.scoreGroup, limits.scoreGroup);
  EXPECT_EQ(shipped->game.heroIds, defaults.heroIds);
  EXPECT_EQ(shipped->game.weaponIds, defaults.weaponIds);
  EXPECT_EQ(shipped->game.endlessMaxScorePerKill, defaults.endlessMaxScorePerKill);
  EXPECT_EQ(shipped->game.endlessMinKill, defaults.endlessMinKill);
  EXPECT_EQ(shipped->game.pairDuelsPerDay, defaults.pairDuelsPerDay);
  EXPECT_EQ(shipped->game.survivorReportWait, defaults.survivorReportWait);
  EXPECT_EQ(shipped->threads, ServerConfig{}.threads);
  EXPECT_EQ(shipped->spin, ServerConfig{}.spin);
  EXPECT_EQ(shipped->adminAddress, ServerConfig{}.adminAddress);
  EXPECT_EQ(shipped->drainTimeout, ServerConfig{}.drainTimeout);
  EXPECT_EQ(shipped->logFormat, ServerConfig{}.logFormat);
  EXPECT_EQ(shipped->http.value("port", 0), 8080);
  auto http = ParseHttpConfig(shipped->http, error);
  ASSERT_TRUE(http) << error;
  EXPECT_EQ(http->keepAliveIdleSeconds, HttpConfig{}.keepAliveIdleSeconds);
  EXPECT_EQ(http->maxConnectionsPerAddress, HttpConfig{}.maxConnectionsPerAddress);
}

// The duel's id checks default to what the game ships: a hero or arrow added to a table
// without the server's defaults would be refused in every duel.
TEST(ServerConfig, TheDefaultHeroAndArrowIdsAreTheShippedTablesIds) {
  auto idsOf = [](const std::string& table) {
    std::ifstream in(QV_SOURCE_DIR "/content/tables/" + table);
    std::vector<int> ids;
    std::string line;
    for (int n = 0; std::getline(in, line); ++n)
      if (n >= 3 && !line.empty()) ids.push_back(std::stoi(line.substr(0, line.find(','))));
    return ids;
  };
  GameConfig defaults;
  EXPECT_EQ(defaults.heroIds, idsOf("HeroTable.csv"));
  EXPECT_EQ(defaults.weaponIds, idsOf("ArrowTable.csv"));
}

TEST(ServerConfig, BadValuesAndUnknownKeysAreRefusedByName) {
  struct Case {
    const char* json;
    const char* mentions;
  };
  const Case cases[] = {
      {R"({"game":{"port":70000}})", "game.port"},
      {R"({"game":{"roundSeconds":0}})", "game.roundSeconds"},
      {R"({"game":{"matchWaitMs":"6000"}})", "game.matchWaitMs"},
      {R"({"game":{"roundsecs":5}})", "game.roundsecs"},
      {R"({"logLevel":"loud"})", "logLevel"},
      {R"({"threads":0})", "threads"},
      {R"({"spinMicroseconds":-1})", "spinMicroseconds"},
      {R"({"http":[]})", "http"},
      {R"({"game":{"scorePostsPerSecond":0}})", "game.scorePostsPerSecond"},
      {R"({"storage":{"scoreGroup":0}})", "storage.scoreGroup"},
      {R"({"storage":{"maxQueue":5}})", "storage.maxQueue"},
      {R"({"storage":3})", "storage"},
      {R"({"drainSeconds":-1})", "drainSeconds"},
      {R"({"adminAddress":""})", "adminAddress"},
      {R"({"logFormat":"xml"})", "logFormat"},
      {R"({"databse":"sqlite:x"})", "databse"},
      {R"({"game":{"heroIds":[]}})", "game.heroIds"},
      {R"({"game":{"weaponIds":[1,"2"]}})", "game.weaponIds"},
      {R"({"game":{"weaponIds":3}})", "game.weaponIds"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseServerConfig(nlohmann::json::parse(c.json), error)) << c.json;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  std::string error;
  auto ok = ParseServerConfig(nlohmann::json::parse(R"({"_note":1,"game":{"_doc":{},"roundSeconds":3}})"), error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ok->game.roundSeconds, 3);
}

TEST(ServerConfig, AdminAddressesSplitIntoHostAndPort) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:9464", "127.0.0.1", 9464}, {"[::1]:0", "::1", 0},   {"0.0.0.0:65535", "0.0.0.0", 65535},
      {"::1:9464", nullptr, 0},              {"127.0.0.1", nullptr, 0}, {"127.0.0.1:", nullptr, 0},
      {":9464", nullptr, 0},                 {"[::1]9464", nullptr, 0}, {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:94x", nullptr, 0},
  };
  for (const auto& c : cases) {
    auto parsed = ParseHostPort(c.text);
    if (!c.host) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
  }
}

}  // namespace
}  // namespace qv::server
