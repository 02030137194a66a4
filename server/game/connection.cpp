#include "server/game/connection.h"

#include <boost/asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "server/log.h"

namespace qv::server {

namespace asio = boost::asio;

const char* CloseReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::PeerClosed: return "closed by the client";
    case CloseReason::LineTooLong: return "line too long";
    case CloseReason::Flood: return "flood";
    case CloseReason::SlowReader: return "not reading its output";
    case CloseReason::LoginTimeout: return "no login in time";
    case CloseReason::Refused: return "refused";
    case CloseReason::Shutdown: return "server stopping";
  }
  return "?";
}

Connection::Connection(asio::ip::tcp::socket socket, ConnectionHandler& handler, const GameConfig& config,
                       std::uint64_t id, std::string address)
    : aims(config.maxAimsPerSecond, config.maxAimsPerSecond),
      socket(std::move(socket)),
      handler(handler),
      config(config),
      id(id),
      address(std::move(address)),
      loginTimer(this->socket.get_executor()),
      matchTimer(this->socket.get_executor()) {}

// Only closes the socket: by the time the last owner lets go, the handler may be gone.
Connection::~Connection() {
  boost::system::error_code ignored;
  socket.close(ignored);
}

void Connection::Start() {
  boost::system::error_code ec;
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  if (ec) QVS_LOG_WARN("connection #" << id << ": TCP_NODELAY: " << ec.message());
  Read();
}

void Connection::EnableKeepAlive() {
  boost::system::error_code ec;
  socket.set_option(asio::socket_base::keep_alive(true), ec);
  int fd = socket.native_handle();
  int idle = config.keepAliveIdleSeconds, interval = config.keepAliveIntervalSeconds, count = config.keepAliveCount;
  if (ec || setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0)
    QVS_LOG_LIMITED(Warning, "connection #" << id << ": keep-alive could not be set");
}

void Connection::Read() {
  socket.async_read_some(asio::buffer(readBuffer),
                         [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                           self->OnRead(ec, n);
                         });
}

void Connection::OnRead(const boost::system::error_code& ec, std::size_t n) {
  if (!open) return;
  if (ec) {
    Close(CloseReason::PeerClosed);
    return;
  }
  std::string_view chunk(readBuffer.data(), n);
  while (open && !chunk.empty()) {
    auto lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      if (partial.size() + chunk.size() > config.maxLineBytes) {
        Close(CloseReason::LineTooLong);
        return;
      }
      partial.append(chunk);
      break;
    }
    std::string_view piece = chunk.substr(0, lf);
    chunk.remove_prefix(lf + 1);
    if (partial.size() + piece.size() > config.maxLineBytes) {
      Close(CloseReason::LineTooLong);
      return;
    }
    auto now = std::chrono::steady_clock::now();
    if (now - floodWindow >= std::chrono::seconds(1)) {
      floodWindow = now;
      linesInWindow = 0;
    }
    if (++linesInWindow > config.maxLinesPerSecond) {
      Close(CloseReason::Flood);
      return;
    }
    if (partial.empty()) {
      if (!piece.empty()) handler.OnLine(*this, piece);
    } else {
      partial.append(piece);
      std::string line = std::move(partial);
      partial.clear();
      handler.OnLine(*this, line);
    }
  }
  if (open) Read();
}

void Connection::Send(std::string_view line) {
  if (!open) return;
  if (pending.size() + writing.size() + line.size() + 1 > config.maxPendingWriteBytes) {
    Close(CloseReason::SlowReader);
    return;
  }
  pending.append(line);
  pending += '\n';
  if (!writeInFlight) Write();
}

void Connection::Write() {
  // Everything queued goes out in one write: a burst costs one system call.
  writing.swap(pending);
  pending.clear();
  writeInFlight = true;
  asio::async_write(socket, asio::buffer(writing),
                    [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                      self->writeInFlight = false;
                      self->writing.clear();
                      if (!self->open) return;
                      if (ec) {
                        self->Close(CloseReason::PeerClosed);
                        return;
                      }
                      if (!self->pending.empty()) self->Write();
                    });
}

void Connection::Close(CloseReason reason) {
  if (!open) return;
  open = false;
  boost::system::error_code ignored;
  loginTimer.cancel();
  matchTimer.cancel();
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  handler.OnClosed(*this, reason);
}

}  // namespace qv::server
