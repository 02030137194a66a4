#pragma once
// How instances of a cluster talk: each one subscribes to a Redis channel of its
// own (quivra:bus:ID) and publishes to the others'. Redis commands the game service
// needs (the match queue, liveness checks) run on the same worker, off the game
// strand, so a slow or lost Redis never stalls a duel.
//
//   ClusterBus bus(spec, password, link.Id(), [](std::string message) { ... });
//   bus.Start();
//   bus.Publish(otherId, "...");                      // any thread, in order
//   bus.Submit([](redisContext* c) { ... });          // c is null when Redis is away
//
// Messages arrive on the bus's own thread, in the order each sender published them.
// Whenever the subscription is lost, Epoch() moves on: whatever was published to
// this instance meanwhile is gone, so the duels that relied on it must end.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server/cluster/cluster_link.h"

struct redisContext;

namespace qv::server {

class ClusterBus {
 public:
  using Receiver = std::function<void(std::string message)>;
  using Job = std::function<void(redisContext* redis)>;

  ClusterBus(RedisSpec spec, std::string password, std::string instance, Receiver receiver);
  ~ClusterBus();
  ClusterBus(const ClusterBus&) = delete;
  ClusterBus& operator=(const ClusterBus&) = delete;

  void Start();
  void Stop();

  /// The channel instance `id` listens on.
  static std::string Channel(const std::string& id);
  /// Sends `message` to instance `to` from the calling thread; any thread, in the order
  /// of the calls. Lost, unreported, while Redis is away.
  void Publish(const std::string& to, std::string message);
  /// Runs `job` on the bus's command connection (null while Redis cannot be reached); any thread.
  void Submit(Job job);

  /// True while this instance's channel is subscribed: what others send it arrives.
  /// (A command that fails meanwhile gets no connection and says so to its job.)
  bool Up() const { return subscribed; }
  /// Moves on each time the subscription was lost.
  std::uint64_t Epoch() const { return epoch; }
  const std::string& Instance() const { return instance; }

 private:
  struct Item {
    Job job;
  };
  void RunCommands();
  void RunSubscriber();
  redisContext* Connect(std::string& why);
  // (Re)makes the connection Publish writes to, when it is gone; the command and
  // subscriber threads.
  void ConnectPublisher();

  RedisSpec spec;
  std::string password;
  std::string instance;
  Receiver receiver;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Item> items;
  bool stopping = false;
  std::atomic<bool> subscribed{false};
  std::atomic<std::uint64_t> epoch{0};
  // The subscriber's blocking read ends when its socket is shut down from Stop.
  std::atomic<int> subscriberFd{-1};
  std::thread commands, subscriber;
  // Publishes go straight to this socket (replies off), under publishMutex; -1 while down.
  std::mutex publishMutex;
  int publisher = -1;
  redisContext* publisherContext = nullptr;  // owns the socket; under publishMutex
  std::atomic<bool> publisherUp{false};
};

}  // namespace qv::server
