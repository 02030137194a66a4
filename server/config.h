#pragma once
// The server's settings: one JSON file with documented defaults
// (quivra-server.json beside the program), overridden by the command line.
// Every key is optional; keys starting with "_" are comments.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/log.h"
#include "server/storage/storage_worker.h"

namespace qv::server {

using Millis = std::chrono::milliseconds;

/// The TCP game service (the "game" section).
struct GameConfig {
  std::string address = "0.0.0.0";
  std::uint16_t port = 23839;  // 0 picks a free port (tests)

  Millis matchWait{6000};     // unpaired this long: "no opponent", play offline
  Millis readyTimeout{10000};  // a matched side that sends no ready by then ends the battle
  int roundSeconds = 15;
  Millis shotLanding{2500};    // from a shot to the next round
  Millis lateShotGrace{1000};  // a shot this late after its round's time still counts
  Millis resultGrace{5000};    // after the first result report, the wait for the other side's
  // A side whose connection drops mid-duel may rejoin this long; 0: the duel ends at once.
  int rejoinSeconds = 20;
  std::size_t rejoinMaxLines = 1024;  // kept for a missing side; past it the hold ends
  Millis loginTimeout{10000};
  Millis banCheck{2000};  // how often the database's bans are read, to close banned players' connections
  // A logged-in client that sends nothing this long is closed, so idle logins cannot
  // hold descriptors for good; an endless run says nothing between its login and its score.
  Millis idleTimeout{3600 * 1000};

  std::size_t maxLineBytes = 4096;
  int maxLinesPerSecond = 100;  // more from one connection is a flood: it is closed
  int maxAimsPerSecond = 30;    // the client sends at most 10; the rest are dropped
  std::size_t maxPendingWriteBytes = 256 * 1024;  // a peer that stops reading is closed
  int maxConnectionsPerAddress = 100;
  int newIdentitiesPerMinute = 30;  // per address
  std::size_t maxConnections = 50000;
  std::int64_t maxScore = 2147483647;
  // Best-score posts one connection may make: a bucket of this many, refilled at
  // this rate; a post beyond it is refused at once (the game posts once a run).
  int scorePostBurst = 5;
  double scorePostsPerSecond = 1;
  // The hero and arrow ids a duel request may name (the shipped tables' ids): the
  // opponent's game has to place what it is sent.
  std::vector<int> heroIds = {-1, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int> weaponIds = {-1, 1, 2, 3, 4, 5, 6, 7, 8};
  // An endless run scores at most this per kill (the endless enemies' highest Score)
  // and kills at most once per endlessMinKill (the next enemy comes 2 s after a kill).
  int endlessMaxScorePerKill = 3;
  Millis endlessMinKill{2000};

  int pairDuelsPerDay = 3;            // counted duels of one pair of identities in 24 hours
  Millis survivorReportWait{600000};  // how long a duel the opponent dropped waits for the survivor's report

  int keepAliveIdleSeconds = 60;
  int keepAliveIntervalSeconds = 10;
  int keepAliveCount = 6;
};

struct ServerConfig {
  /// "sqlite:PATH" or "postgresql://…"; empty: SQLite under the user's data directory.
  std::string database;
  LogLevel logLevel = LogLevel::Info;
  LogFormat logFormat = LogFormat::Text;
  /// Threads running the io_context; the game service keeps its state on one strand.
  int threads = 4;
  /// How long a network loop polls on after its last message before it sleeps.
  std::chrono::microseconds spin{0};
  /// The admin listener (/metrics, /ready): "HOST:PORT" or "[IPV6]:PORT"; port 0 picks one.
  std::string adminAddress = "127.0.0.1:9464";
  /// On SIGTERM, how long running duels may take to finish before the server stops anyway.
  std::chrono::seconds drainTimeout{60};
  /// redis://HOST:PORT[/DB] shared by the instances of one game service; empty: this
  /// instance runs alone.
  std::string cluster;
  /// That Redis server's password (never logged); empty: none.
  std::string clusterPassword;
  GameConfig game;
  /// The "storage" section: how much may wait for the database, and how it is shared.
  StorageLimits storage;
  /// The "http" section as written, for the web side to read.
  nlohmann::json http = nlohmann::json::object();
};

/// Reads a config object over the defaults. nullopt on a bad value or an
/// unknown key, with `error` naming the key.
std::optional<ServerConfig> ParseServerConfig(const nlohmann::json& root, std::string& error);
/// Reads and parses a config file.
std::optional<ServerConfig> LoadServerConfig(const std::string& path, std::string& error);

/// $XDG_DATA_HOME/quivra-server/quivra.db, or ~/.local/share/quivra-server/quivra.db,
/// as "sqlite:PATH"; the folder is created.
std::string DefaultDatabaseSpec();

/// The database spec with any password replaced by "***", for logs and the start line.
std::string MaskDatabaseSpec(const std::string& spec);

}  // namespace qv::server
