#pragma once
// What ties one quivra-server to the others of its cluster: a Redis server that
// every instance reaches (`cluster` setting, redis://HOST:PORT[/DB]).
//
//   auto spec = ParseRedisSpec("redis://10.0.0.5:6379/0", error);
//   ClusterLink link(*spec, password, "tcp=23839");
//   link.Start();   // a thread of its own; the heartbeat begins
//   link.Up();      // Redis answered the last heartbeat
//
// Each instance keeps a heartbeat key (quivra:instance:ID) with a short TTL, so the
// others can tell it is gone within a few seconds of its death. When Redis cannot be
// reached the instance serves on alone: one log line says so and why, and another
// when Redis answers again; the link keeps retrying without a restart.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qv::server {

struct RedisSpec {
  std::string host;
  int port = 6379;
  int db = 0;
  /// redis://HOST:PORT/DB, for logs and the start line (it never holds a password).
  std::string Text() const;
};

/// Reads redis://HOST[:PORT][/DB] (an IPv6 host in brackets). A password in the URI
/// is refused: it belongs in the clusterPassword setting, off the command line.
std::optional<RedisSpec> ParseRedisSpec(const std::string& text, std::string& error);

/// Why `database` cannot back a cluster, or empty when it can: every instance must
/// see the same identities and results, and one SQLite file cannot be shared safely.
std::string ClusterDatabaseProblem(const std::string& database);

class ClusterLink {
 public:
  /// How often the heartbeat is written, and how long it lives without a refresh.
  static constexpr std::chrono::milliseconds kHeartbeatEvery{1000};
  static constexpr std::chrono::milliseconds kHeartbeatTtl{3000};

  /// `about` is stored in the heartbeat key for operators (say, the game port).
  ClusterLink(RedisSpec spec, std::string password, std::string about);
  ~ClusterLink();
  ClusterLink(const ClusterLink&) = delete;
  ClusterLink& operator=(const ClusterLink&) = delete;

  /// What the heartbeat key holds; before Start.
  void SetAbout(std::string text) { about = std::move(text); }
  void Start();
  /// Stops the heartbeat and removes the key, so the others need not wait for its TTL.
  void Stop();
  /// True while Redis answers.
  bool Up() const { return up; }
  /// This instance's id in the cluster: 16 random hex digits, new on every start.
  const std::string& Id() const { return id; }
  /// The heartbeat key of instance `id`.
  static std::string HeartbeatKey(const std::string& id);

 private:
  void Run();
  // One heartbeat over a fresh or kept connection; false with `why` when Redis failed.
  bool Beat(std::string& why);
  void Disconnect();

  RedisSpec spec;
  std::string password;
  std::string about;
  std::string id;
  std::atomic<bool> up{false};
  // When the link went down, so the outage is logged once, not each retry.
  bool reportedDown = false;
  bool everUp = false;
  struct Context;
  Context* redis = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

}  // namespace qv::server
