#pragma once
// One client of the game service: LF-framed lines in, queued lines out, on the
// service's strand. The connection knows framing and limits only; what a line
// means is the service's business (ConnectionHandler).

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/io_context.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/config.h"
#include "server/game/tokens.h"

namespace qv::server {

class Connection;
struct Battle;

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

enum class CloseReason {
  PeerClosed,    // end of stream or a reset from the client
  LineTooLong,
  Flood,
  SlowReader,    // output piled up past the cap
  LoginTimeout,
  Refused,       // the service turned it away (caps, storage trouble)
  Shutdown,
};
const char* CloseReasonName(CloseReason reason);

class ConnectionHandler {
 public:
  virtual ~ConnectionHandler() = default;
  /// A complete line, without its LF (a CR before it is left in place).
  virtual void OnLine(Connection& connection, std::string_view line) = 0;
  /// Called once, when the connection closes for any reason.
  virtual void OnClosed(Connection& connection, CloseReason reason) = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket socket, ConnectionHandler& handler, const GameConfig& config,
             std::uint64_t id, std::string address);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Starts reading. TCP_NODELAY is set here.
  void Start();
  /// Queues one line; the LF is appended.
  void Send(std::string_view line);
  /// Closes at once (idempotent); the handler hears of it.
  void Close(CloseReason reason);
  bool IsOpen() const { return open; }

  /// TCP keep-alive, switched on once the client has logged in.
  void EnableKeepAlive();

  std::uint64_t Id() const { return id; }
  const std::string& Address() const { return address; }
  boost::asio::steady_timer& LoginTimer() { return loginTimer; }
  boost::asio::steady_timer& MatchTimer() { return matchTimer; }

  // The service's view of the client (strand only).
  std::string uid;  // empty until logged in
  std::string nickname;
  bool loginPending = false;
  bool queued = false;                // waiting for an opponent
  std::uint64_t queueTicket = 0;      // tells a stale match-wait time-out from the current one
  std::shared_ptr<Battle> battle;     // the battle it takes part in
  RateBucket aims;

 private:
  void Read();
  void OnRead(const boost::system::error_code& ec, std::size_t n);
  void Write();

  boost::asio::ip::tcp::socket socket;
  ConnectionHandler& handler;
  const GameConfig& config;
  std::uint64_t id;
  std::string address;
  boost::asio::steady_timer loginTimer;
  boost::asio::steady_timer matchTimer;
  bool open = true;

  std::array<char, 8192> readBuffer{};
  std::string partial;  // bytes of a line not yet complete
  std::chrono::steady_clock::time_point floodWindow{};
  int linesInWindow = 0;

  std::string pending;  // queued while a write is in flight
  std::string writing;  // the bytes of the write in flight
  bool writeInFlight = false;
};

}  // namespace qv::server
