#include "server/game/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <cmath>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "server/log.h"
#include "server/metrics/metrics.h"

namespace qv::server {

namespace asio = boost::asio;

const char* CloseReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::PeerClosed: return "closed by the client";
    case CloseReason::LineTooLong: return "line too long";
    case CloseReason::Flood: return "flood";
    case CloseReason::SlowReader: return "not reading its output";
    case CloseReason::LoginTimeout: return "no login in time";
    case CloseReason::Idle: return "idle too long";
    case CloseReason::Refused: return "refused";
    case CloseReason::Shutdown: return "server stopping";
    case CloseReason::BadFrame: return "a frame that carries no message";
  }
  return "?";
}

Connection::Connection(asio::any_io_executor io, Strand game, ConnectionHandler& handler, const GameConfig& config,
                       std::uint64_t id, std::string address)
    : scorePosts(config.scorePostBurst, config.scorePostsPerSecond),
      io(std::move(io)),
      game(game),
      handler(handler),
      config(config),
      id(id),
      address(std::move(address)),
      loginTimer(game),
      matchTimer(game),
      idleTimer(game),
      lastRead(std::chrono::steady_clock::now().time_since_epoch().count()),
      aims(config.maxAimsPerSecond, config.maxAimsPerSecond) {}

void Connection::Start() {
  asio::post(io, [self = shared_from_this()] {
    boost::system::error_code ec;
    self->Socket().set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) QVS_LOG_LIMITED(Warning, "connection #" << self->id << ": TCP_NODELAY: " << ec.message());
    self->BeginIo();
  });
}

void Connection::EnableKeepAlive() {
  asio::post(io, [self = shared_from_this()] {
    if (!self->ioOpen) return;
    boost::system::error_code ec;
    auto& socket = self->Socket();
    socket.set_option(asio::socket_base::keep_alive(true), ec);
    int fd = socket.native_handle();
    const GameConfig& c = self->config;
    int idle = c.keepAliveIdleSeconds, interval = c.keepAliveIntervalSeconds, count = c.keepAliveCount;
    if (ec || setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0)
      QVS_LOG_LIMITED(Warning, "connection #" << self->id << ": keep-alive could not be set");
  });
}

void Connection::Send(std::string line) {
  if (!open) return;
  asio::post(io, [self = shared_from_this(), line = std::move(line)]() mutable {
    self->Queue(std::move(line));
  });
}

void Connection::UseGate(std::shared_ptr<AimGate> gate, int side) {
  if (!open) return;
  asio::post(io, [self = shared_from_this(), gate = std::move(gate), side]() mutable {
    self->gate = std::move(gate);
    self->gateSide = side;
  });
}

void Connection::Deliver(std::string line, std::chrono::steady_clock::time_point received) {
  asio::post(io, [self = shared_from_this(), line = std::move(line), received]() mutable {
    if (!self->ioOpen) return;
    self->pendingRelays.push_back(received);
    self->Queue(std::move(line));
  });
}

void Connection::Close(CloseReason reason) {
  if (!open) return;
  open = false;
  loginTimer.cancel();
  matchTimer.cancel();
  idleTimer.cancel();
  handler.OnClosed(*this, reason);
  asio::post(io, [self = shared_from_this(), reason] { self->Shut(reason, false); });
}

void Connection::ClosedByIo(CloseReason reason) {
  if (!open) return;
  open = false;
  loginTimer.cancel();
  matchTimer.cancel();
  idleTimer.cancel();
  handler.OnClosed(*this, reason);
}

void Connection::Heard() {
  lastRead.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

std::chrono::steady_clock::duration Connection::SinceLastRead() const {
  return std::chrono::steady_clock::now().time_since_epoch() -
         std::chrono::steady_clock::duration(lastRead.load(std::memory_order_relaxed));
}

// ---- connection strand ----

bool Connection::Received(std::string_view message) {
  if (!ioOpen) return false;
  auto now = std::chrono::steady_clock::now();
  if (now - floodWindow >= std::chrono::seconds(1)) {
    floodWindow = now;
    linesInWindow = 0;
  }
  if (++linesInWindow > config.maxLinesPerSecond) {
    Shut(CloseReason::Flood, true);
    return false;
  }
  lineRead = now;
  if (!message.empty()) HandleLine(message);
  return ioOpen;
}

void Connection::HandleLine(std::string_view line) {
  std::string error;
  auto message = protocol::ParseMessage(line, &error);
  if (!message) {
    metrics::Count(metrics::Get().linesDropped, "unparsable");
    QVS_LOG_LIMITED(Warning, "connection #" << id << " from " << address << ": dropped a line: " << error);
    return;
  }
  if (gate) {
    auto kind = protocol::MsgIdOf(*message);
    if (kind == protocol::MsgId::Aiming || kind == protocol::MsgId::Shot) return RelayAim(*message, *kind);
  }
  asio::post(game, [self = shared_from_this(), message = std::move(*message)] {
    if (self->open) self->handler.OnMessage(*self, message);
  });
}

void Connection::DropAim(const char* why) {
  metrics::Count(metrics::Get().linesDropped, metrics::DropReason(why));
  QVS_LOG_LIMITED(Warning, "connection #" << id << " from " << address << ": dropped a message: " << why);
}

void Connection::RelayAim(const protocol::Json& message, protocol::MsgId kind) {
  auto uid = message.find(protocol::field::kUid);
  if (uid == message.end() || !uid->is_string() || uid->get_ref<const std::string&>() != gate->uids[gateSide])
    return DropAim("UID is not the connection's own");
  auto aim = protocol::ParseAimRequest(message);
  if (!aim) return DropAim("malformed aim or shot");
  if (!std::isfinite(aim->aimingRate) || aim->aimingRate < 0 || aim->aimingRate > 1 ||
      !std::isfinite(aim->aimingAngle) || aim->aimingAngle < -360 || aim->aimingAngle > 360)
    return DropAim("aim or shot with a value out of range");
  if (aim->battleId != gate->battleId) return DropAim("aim or shot for a battle that is not the connection's");
  bool shot = kind == protocol::MsgId::Shot;
  // Encoded before the lock: the opponent's strand and the game strand wait on it.
  std::string relay =
      protocol::Encode(protocol::AimRelay{kind, protocol::kRelayed, aim->aimingRate, aim->aimingAngle});
  std::uint64_t round;
  {
    std::lock_guard lock(gate->mutex);
    if (gate->open != gateSide || gate->shot) return DropAim("aim or shot out of turn");
    if (!shot && !aims.Take()) return DropAim("aiming faster than the cap");
    if (shot) gate->shot = true;
    round = gate->round;
    // Queued under the lock, so it lands before a round start or an end the game strand queues next.
    // A side that dropped and may rejoin gets it in its replay: that counts as relayed too.
    bool relayed = false;
    if (auto to = gate->sides[1 - gateSide].lock()) {
      to->Deliver(std::move(relay), lineRead);
      relayed = true;
    } else {
      relayed = gate->Keep(1 - gateSide, std::move(relay));
    }
    if (shot && relayed) gate->shotRelayed[gateSide] = true;
  }
  if (shot)
    asio::post(game, [self = shared_from_this(), at = gate.get(), round] {
      if (self->open) self->handler.OnShot(*self, at, round);
    });
}

void Connection::Queue(std::string line) {
  if (!ioOpen) return;
  if (pending.size() + writing.size() + line.size() + 1 > config.maxPendingWriteBytes)
    return Shut(CloseReason::SlowReader, true);
  // Appending keeps the buffer the last write left behind: no allocation per line.
  pending.append(line);
  pending += '\n';
  if (!writeInFlight) Write();
}

void Connection::Write() {
  // Everything queued goes out in one go: a burst costs one system call.
  writing.swap(pending);
  pending.clear();
  writingRelays.swap(pendingRelays);
  pendingRelays.clear();
  writeInFlight = true;
  WriteOut(writing);
}

void Connection::Written(const boost::system::error_code& ec) {
  writeInFlight = false;
  writing.clear();
  if (!ec && !writingRelays.empty()) {
    auto& latency = metrics::Get().relayLatency;
    auto now = std::chrono::steady_clock::now();
    for (auto at : writingRelays) latency.Observe(std::chrono::duration<double>(now - at).count());
  }
  writingRelays.clear();
  if (!ioOpen) return;
  if (ec) return Shut(CloseReason::PeerClosed, true);
  if (!pending.empty()) Write();
}

void Connection::Shut(CloseReason reason, bool tellGame) {
  if (!ioOpen) return;
  ioOpen = false;
  EndIo(reason);
  if (tellGame) asio::post(game, [self = shared_from_this(), reason] { self->ClosedByIo(reason); });
}

// ---- TCP: one message a line ----

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, Strand game, ConnectionHandler& handler,
                             const GameConfig& config, std::uint64_t id, std::string address)
    : Connection(socket.get_executor(), game, handler, config, id, std::move(address)), socket(std::move(socket)) {}

void TcpConnection::BeginIo() { Read(); }

void TcpConnection::Read() {
  socket.async_read_some(asio::buffer(readBuffer),
                         [self = std::static_pointer_cast<TcpConnection>(shared_from_this())](
                             const boost::system::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
}

void TcpConnection::OnRead(const boost::system::error_code& ec, std::size_t n) {
  if (!IoOpen()) return;
  if (ec) return Shut(CloseReason::PeerClosed, true);
  Heard();
  const std::size_t cap = Config().maxLineBytes;
  std::string_view chunk(readBuffer.data(), n);
  while (!chunk.empty()) {
    auto lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      if (partial.size() + chunk.size() > cap) return Shut(CloseReason::LineTooLong, true);
      partial.append(chunk);
      break;
    }
    std::string_view piece = chunk.substr(0, lf);
    chunk.remove_prefix(lf + 1);
    if (partial.size() + piece.size() > cap) return Shut(CloseReason::LineTooLong, true);
    bool open;
    if (partial.empty()) {
      open = Received(piece);
    } else {
      partial.append(piece);
      std::string line = std::move(partial);
      partial.clear();
      open = Received(line);
    }
    if (!open) return;
  }
  Read();
}

void TcpConnection::WriteOut(const std::string& bytes) {
  asio::async_write(socket, asio::buffer(bytes),
                    [self = std::static_pointer_cast<TcpConnection>(shared_from_this())](
                        const boost::system::error_code& ec, std::size_t) { self->Written(ec); });
}

void TcpConnection::EndIo(CloseReason) {
  boost::system::error_code ignored;
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace qv::server
