#pragma once
// quivra-server in one object: the network loops (an io_context per thread), the
// storage worker, the TCP game service, the web side and the admin listener.
//
// SIGTERM drains: no new connections or matches (/ready answers 503), waiting
// players are told there is no opponent, running duels may finish within
// drainTimeout; then the server stops. SIGINT, or a second SIGTERM, stops at once.
// Either way every storage job already queued is written before Run returns.
//
//   Server server(config, OpenStorage(spec));
//   if (!server.Start(error)) ...;
//   std::cout << server.TcpPort();
//   server.Run();   // until a signal or Stop()

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/admin/admin_service.h"
#include "server/cluster/cluster_bus.h"
#include "server/cluster/cluster_link.h"
#include "server/config.h"
#include "server/game/game_service.h"
#include "server/http/http_service.h"
#include "server/network_loops.h"
#include "server/storage/storage_worker.h"

namespace qv::server {

class Server {
 public:
  Server(ServerConfig config, std::unique_ptr<Storage> storage);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Binds every service. False, with `error` set, when one cannot start.
  bool Start(std::string& error);
  std::uint16_t TcpPort() const;
  std::uint16_t HttpPort() const;
  std::uint16_t AdminPort() const { return admin.Port(); }
  /// True once every service is up, until a drain begins.
  bool Ready() const { return ready; }

  /// Runs the network loops on the configured threads until SIGINT, SIGTERM or
  /// Stop(); then stops the services and drains the storage worker.
  void Run();
  /// Ends Run from any thread.
  void Stop();
  /// What SIGTERM starts, from any thread.
  void Drain();

  StorageWorker& Storage() { return worker; }
  /// The link to the other instances; null when this one runs alone.
  ClusterLink* Cluster() { return cluster.get(); }
  const ServerConfig& Config() const { return config; }

 private:
  ServerConfig config;
  // Declared first, destroyed last: the services and the worker post onto them.
  NetworkLoops loops;
  StorageWorker worker;
  boost::asio::signal_set signals;
  GameService game;
  // Made in Start(), once config.http has been read.
  std::unique_ptr<HttpService> http;
  AdminService admin;
  // Made in Start() when config.cluster names a Redis server.
  std::unique_ptr<ClusterLink> cluster;
  std::unique_ptr<ClusterBus> bus;
  boost::asio::steady_timer drainTimer;
  std::atomic<bool> ready{false};
  bool draining = false;  // main loop

  void WaitForSignal();
  void BeginDrain();
};

}  // namespace qv::server
