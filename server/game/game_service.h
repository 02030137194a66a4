#pragma once
// The game service (TCP, and WebSocket through the web side): identities and logins, matchmaking, turn-checked duel
// relay, duel results and best scores, on the shared io_context.
//
//   GameService game(io, worker, config.game);
//   if (!game.Start(error)) ...;   // binds config.address:config.port
//   game.Port();                   // the bound port (port 0 picks one)
//
// Its state lives on one strand; each connection's socket lives on one of the
// loops `sockets` picks, each run by one thread, and aims and shots are relayed
// there (connection.h), the two sides of a duel on one loop. Storage is reached
// only through the StorageWorker: a running duel never waits on it.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/config.h"
#include "server/network_loops.h"

namespace qv::server {

class StorageWorker;
class ClusterLink;
class ClusterBus;
using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

class GameService {
 public:
  /// The service's state lives on `io`; accepted sockets go on the loops
  /// `sockets` picks (`io` when none is given).
  GameService(boost::asio::io_context& io, StorageWorker& storage, GameConfig config, ContextPicker sockets = {});
  ~GameService();
  GameService(const GameService&) = delete;
  GameService& operator=(const GameService&) = delete;

  /// Binds and starts accepting. False, with `error` set, when the address cannot be bound.
  bool Start(std::string& error);
  /// The bound port; 0 before Start.
  std::uint16_t Port() const;
  /// Stops accepting and closes every connection. Call with the io_context
  /// stopped (or from its strand).
  void Stop();
  /// Stops accepting connections and new matches: waiting players, and any who ask
  /// from now on, are told there is no opponent. `idle` runs on the service's strand
  /// once no duel is running (at once when none is). Any thread.
  void Drain(std::function<void()> idle);
  /// Takes over a WebSocket upgrade the web side accepted for the game (from any
  /// thread): it becomes a connection like a TCP one, under the same caps.
  void AdoptWebSocket(boost::asio::ip::tcp::socket socket, UpgradeRequest request, std::string address);

  /// Makes this instance one of a cluster: matching through the shared queue while
  /// Redis answers, duels across instances over `bus`. Both outlive the service; call
  /// before Start. The bus delivers what it receives to OnClusterMessage.
  void JoinCluster(ClusterLink& link, ClusterBus& bus);
  /// A message from another instance of the cluster; any thread.
  void OnClusterMessage(std::string message);

  class Impl;

 private:
  std::unique_ptr<Impl> impl;
};

}  // namespace qv::server
