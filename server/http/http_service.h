#pragma once
// The server's web side on the shared io_context: the rankings and rename API
// under /game-api/api/, the share service under its configured base path, and
// the page a shared link opens, the web build under /play/ and the game
// service's WebSocket gateway at /game-ws. HTTP/1.1 with keep-alive, one strand per
// connection, storage only through the StorageWorker.
//
//   HttpService http(io, worker, config);
//   if (!http.Start(error)) ...;        // binds config.address:config.port
//   http.Port();                        // the bound port (config.port 0 picks one)

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/http/http_config.h"
#include "server/network_loops.h"

namespace qv::server {

class StorageWorker;

class HttpService {
 public:
  /// The wall clock the share day is taken from; tests pin it.
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  /// Sees each answered request: its route name ("rank/score", "health", …)
  /// and the time from the parsed request to the reply being ready.
  using TimingObserver = std::function<void(std::string_view route, std::chrono::nanoseconds)>;
  /// Takes over an accepted WebSocket upgrade for the game service: the socket,
  /// the request and the client's address. Called on the connection's strand.
  using GameGateway = std::function<void(boost::asio::ip::tcp::socket,
                                         boost::beast::http::request<boost::beast::http::string_body>,
                                         std::string address)>;

  /// Accepted sockets go on the loops `sockets` picks (`io` when none is given).
  HttpService(boost::asio::io_context& io, StorageWorker& storage, HttpConfig config,
              Clock clock = {}, ContextPicker sockets = {});
  /// Stops the service (see Stop).
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  /// Binds and starts accepting. False, with `error` set, when the address cannot be bound.
  bool Start(std::string& error);
  /// The bound port; 0 before Start.
  std::uint16_t Port() const;
  /// Stops accepting and closes every connection. Storage jobs still queued
  /// finish without a connection to answer.
  void Stop();

  /// Stops accepting; open connections carry on (a draining server).
  void StopAccepting();

  /// Set before Start; without one, the gateway path answers 404.
  void SetGameGateway(GameGateway gateway);
  /// Set before Start; called on the io_context's threads.
  void SetTimingObserver(TimingObserver observer);

  const HttpConfig& Config() const;

  struct Shared;
  class Session;

 private:
  std::shared_ptr<Shared> shared;
};

}  // namespace qv::server
