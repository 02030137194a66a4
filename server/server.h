#pragma once
// quivra-server in one object: the network loops (an io_context per thread), the
// storage worker, the TCP game service and the web side, and a clean stop on SIGINT or
// SIGTERM (every storage job already queued is written before Run returns).
//
//   Server server(config, OpenStorage(spec));
//   if (!server.Start(error)) ...;
//   std::cout << server.TcpPort();
//   server.Run();   // until a signal or Stop()

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <cstdint>
#include <memory>
#include <string>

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

  /// Runs the network loops on the configured threads until SIGINT, SIGTERM or
  /// Stop(); then stops the services and drains the storage worker.
  void Run();
  /// Ends Run from any thread.
  void Stop();

  StorageWorker& Storage() { return worker; }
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
};

}  // namespace qv::server
