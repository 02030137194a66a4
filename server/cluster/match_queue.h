#pragma once
// The cluster's one matchmaking queue, kept in Redis so that a player waiting on any
// instance can meet a player waiting on any other. Taking a waiting player and
// queueing oneself is one Lua script, so two instances can never both take the same
// player, and the order is the order of arrival across the cluster.
//
//   MatchQueue queue(redis);                      // a connected hiredis context
//   auto taken = queue.Offer({instance, ticket, uid, request}, wait);
//   if (taken) ...;   // paired with taken->uid, first queued, on taken->instance
//   else ...;         // queued; Withdraw() when the wait ends
//
// A waiting entry lapses with its wait, and is passed over (and removed) once its
// instance's heartbeat key has gone, so a crashed instance's players are never taken.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct redisContext;

namespace qv::server {

struct QueueEntry {
  std::string instance;      // the instance the player is connected to
  std::uint64_t ticket = 0;  // that instance's id for this wait
  std::string uid;
  std::string request;  // the battle request, as the home instance needs it
};

class MatchQueue {
 public:
  /// The queue lives under `prefix` ("quivra:" in service; tests may use their own).
  explicit MatchQueue(redisContext* redis, std::string prefix = "quivra:");

  /// Takes the first-queued player whose UID is not `me.uid` and whose instance is
  /// alive, or queues `me` for `wait` when there is none. The taken entry, or nullopt
  /// when queued. Throws std::runtime_error when Redis fails.
  std::optional<QueueEntry> Offer(const QueueEntry& me, std::chrono::milliseconds wait);
  /// Takes `me` off the queue. False when it was not there any more: another instance
  /// took it, and a match for it is on its way.
  bool Withdraw(const QueueEntry& me);

 private:
  redisContext* redis;
  std::string prefix;
};

}  // namespace qv::server
