/*
 * Carries one player's messages between a transport and the game. The socket belongs to the
 * connection's I/O loop, the open flag and the timers to the game strand, and a mutex guards the
 * output buffers that several threads append to. Input is framed, rate-checked and parsed on the
 * loop, then posted to the strand, except that aims and shots go straight to the opponent through
 * a shared gate. Output is gathered and written in bursts. A close may start on either side and
 * reaches the game once. A move to another loop holds posted work until that loop takes over.
 */
#include "server/game/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <cmath>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/log.h"
#include "server/metrics/metrics.h"

namespace qv::server {

namespace asio = boost::asio;

namespace {

struct ReasonWords {
  const char* name;   // for the log
  const char* label;  // for the figures
};

// The switch has no default, so a compiler's enum warnings can point out a reason added without
// words.
ReasonWords WordsFor(CloseReason reason) {
  switch (reason) {
    case CloseReason::PeerClosed: return {"closed by the client", "peer_closed"};
    case CloseReason::LineTooLong: return {"line too long", "line_too_long"};
    case CloseReason::Flood: return {"flood", "flood"};
    case CloseReason::SlowReader: return {"not reading its output", "slow_reader"};
    case CloseReason::LoginTimeout: return {"no login in time", "login_timeout"};
    case CloseReason::Idle: return {"idle too long", "idle"};
    case CloseReason::Refused: return {"refused", "refused"};
    case CloseReason::Shutdown: return {"server stopping", "shutdown"};
    case CloseReason::BadFrame: return {"a frame that carries no message", "bad_frame"};
    case CloseReason::Released: return {"back to its own instance", "released"};
    case CloseReason::InstanceLost: return {"its instance left the cluster", "instance_lost"};
    case CloseReason::Replaced: return {"replaced by a fresh connection", "replaced"};
  }
  return {"?", "other"};
}

}  // namespace

const char* CloseReasonName(CloseReason reason) { return WordsFor(reason).name; }
const char* CloseReasonLabel(CloseReason reason) { return WordsFor(reason).label; }

const char* TransportName(Transport transport) {
  switch (transport) {
    case Transport::Tcp: return "tcp";
    case Transport::WebSocket: return "websocket";
    case Transport::Cluster: return "cluster";
  }
  return "other";
}

namespace {

// The cast is valid only while the executor's context really is an io_context; an executor of a
// thread pool would make it undefined behaviour.
asio::io_context& LoopOf(const asio::any_io_executor& io) {
  // Every executor the service hands out is a loop's, or a strand on one.
  return static_cast<asio::io_context&>(asio::query(io, asio::execution::context));
}

}  // namespace

// The timers are built on the game strand although the socket lives on io, so their handlers may
// touch game-side state without a lock. lastRead starts at the time of construction, so a client
// that never sends anything is measured as idle from then.
Connection::Connection(asio::any_io_executor io, Strand game, ConnectionHandler& handler, const GameConfig& config,
                       std::uint64_t id, std::string address, Transport transport)
    : scorePosts(config.scorePostBurst, config.scorePostsPerSecond),
      io(io),
      game(game),
      handler(handler),
      config(config),
      id(id),
      address(std::move(address)),
      transport(transport),
      relayLatency(&metrics::RelayLatency(TransportName(transport))),
      loginTimer(game),
      matchTimer(game),
      idleTimer(game),
      lastRead(std::chrono::steady_clock::now().time_since_epoch().count()),
      home(&LoopOf(io)),
      aims(config.maxAimsPerSecond, config.maxAimsPerSecond) {}

// Takes outMutex, which is not recursive: code that already holds it has to use PostLocked or it
// deadlocks.
template <class F>
void Connection::Post(F&& f) {
  std::lock_guard lock(outMutex);
  PostLocked(std::forward<F>(f));
}

// During a move io still names the old loop, so work is parked in held; Moved posts it to the new
// loop in the order it came.
template <class F>
void Connection::PostLocked(F&& f) {
  if (moving)
    held.emplace_back(std::forward<F>(f));
  else
    asio::post(io, std::forward<F>(f));
}

void Connection::Start() {
  Post([self = shared_from_this()] {
    boost::system::error_code ec;
    if (self->Socket().is_open()) self->Socket().set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) QVS_LOG_LIMITED(Warning, "connection #" << self->id << ": TCP_NODELAY: " << ec.message());
    self->BeginIo();
  });
}

// With the default settings a peer that vanished silently is given up after about 60 + 6 * 10 =
// 120 seconds. A failure here is only logged, and the connection goes on without the probes.
void Connection::EnableKeepAlive() {
  Post([self = shared_from_this()] {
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
  Queue(std::move(line), std::nullopt, nullptr);
}

// Swapped under outMutex, so a line queued on another thread is either recorded whole or not at
// all. A null pointer ends the recording.
void Connection::Record(std::shared_ptr<SentLines> to) {
  std::lock_guard lock(outMutex);
  sent = std::move(to);
}

// The gate is set on the loop because HandleLine reads it there without a lock. With a null gate,
// aims and shots go to the handler like other messages.
void Connection::UseGate(std::shared_ptr<AimGate> gate, int side) {
  if (!open) return;
  Post([self = shared_from_this(), gate = std::move(gate), side]() mutable {
    self->gate = std::move(gate);
    self->gateSide = side;
  });
}

void Connection::ForwardTo(std::function<void(std::string_view)> to) {
  Post([self = shared_from_this(), to = std::move(to)]() mutable { self->forward = std::move(to); });
}

// Stamped with the current time, so the wait until it is written counts in the relay latency; what
// Send queues carries no stamp and is not measured.
void Connection::Relay(std::string lines) { Queue(std::move(lines), std::chrono::steady_clock::now(), nullptr); }

// Runs on the game strand, as it reads open. home changes when the move begins, so asking again
// for the same loop answers true even while the move is under way; a different loop is refused
// until it ends.
bool Connection::MoveTo(asio::io_context& loop) {
  if (!open || !Movable()) return false;
  if (home == &loop) return true;
  std::lock_guard lock(outMutex);
  if (moving) return false;
  home = &loop;
  moving = true;
  // Straight to the old loop: it runs after everything posted there before.
  asio::post(io, [self = shared_from_this(), to = asio::any_io_executor(loop.get_executor())] { self->StartMove(to); });
  return true;
}

// The last step of a move. ResumeIo is posted ahead of the held work, so reading and a
// half-finished write are taken up on the new loop before a held flush or shutdown runs there.
void Connection::Moved(asio::any_io_executor to) {
  std::lock_guard lock(outMutex);
  io = std::move(to);
  moving = false;
  asio::post(io, [self = shared_from_this()] { self->ResumeIo(); });
  for (auto& f : held) asio::post(io, std::move(f));
  held.clear();
}

// The close that starts on the game strand. open is cleared before the handler is told, so a
// nested Close or Send from OnClosed returns at once. Shut gets false for tellGame because the
// handler already knows.
void Connection::Close(CloseReason reason) {
  if (!open) return;
  open = false;
  loginTimer.cancel();
  matchTimer.cancel();
  idleTimer.cancel();
  handler.OnClosed(*this, reason);
  Post([self = shared_from_this(), reason] { self->Shut(reason, false); });
}

// The counterpart of Close for an end that began on the loop, where the I/O is already shut. Both
// test open first, so when the two cross, OnClosed still runs once, with the reason that reached
// the strand first.
void Connection::ClosedByIo(CloseReason reason) {
  if (!open) return;
  open = false;
  loginTimer.cancel();
  matchTimer.cancel();
  idleTimer.cancel();
  handler.OnClosed(*this, reason);
}

// Relaxed ordering is enough: the timestamp is read by itself and no other data is published
// through it.
void Connection::Heard() {
  lastRead.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

std::chrono::steady_clock::duration Connection::SinceLastRead() const {
  return std::chrono::steady_clock::now().time_since_epoch() -
         std::chrono::steady_clock::duration(lastRead.load(std::memory_order_relaxed));
}

// ---- the connection's loop ----

bool Connection::Received(std::string_view message) {
  if (!ioOpen) return false;
  auto now = std::chrono::steady_clock::now();
  if (now - floodWindow >= std::chrono::seconds(1)) {
    floodWindow = now;
    linesInWindow = 0;
  }
  // With the default cap, 100 messages in a window pass and the next one closes the connection.
  // Empty lines count too, though they are never handled. The false result tells the framing code
  // to stop.
  if (++linesInWindow > config.maxLinesPerSecond) {
    Shut(CloseReason::Flood, true);
    return false;
  }
  lineRead = now;
  if (!message.empty()) HandleLine(message);
  return ioOpen;
}

// A forward target takes the raw line before any parsing. Otherwise a line that does not parse is
// dropped and the connection stays up. open is tested again on the strand, since the game may have
// closed the connection after the message was posted.
void Connection::HandleLine(std::string_view line) {
  if (forward) return forward(line);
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

// The shortcut for aims and shots, run on the sender's loop. Checks that need only the message and
// the gate's fixed fields come first; whose turn it is can change on another thread, so that is
// tested under the gate's lock.
void Connection::RelayAim(const protocol::Json& message, protocol::MsgId kind) {
  auto uid = message.find(protocol::field::kUid);
  if (uid == message.end() || !uid->is_string() || uid->get_ref<const std::string&>() != gate->uids[gateSide])
    return DropAim("UID is not the connection's own");
  auto aim = protocol::ParseAimRequest(message);
  if (!aim) return DropAim("malformed aim or shot");
  // The finite tests are needed because NaN is neither below 0 nor above 1 and would pass the
  // range checks.
  if (!std::isfinite(aim->aimingRate) || aim->aimingRate < 0 || aim->aimingRate > 1 ||
      !std::isfinite(aim->aimingAngle) || aim->aimingAngle < -360 || aim->aimingAngle > 360)
    return DropAim("aim or shot with a value out of range");
  if (aim->battleId != gate->battleId) return DropAim("aim or shot for a battle that is not the connection's");
  bool shot = kind == protocol::MsgId::Shot;
  // Encoded before the lock: the opponent's loop and the game strand wait on it.
  std::string relay =
      protocol::Encode(protocol::AimRelay{kind, protocol::kRelayed, aim->aimingRate, aim->aimingAngle});
  std::uint64_t round;
  auto& relays = metrics::Get();
  prometheus::Counter* path = nullptr;
  {
    // Lock order is the gate's mutex, then the opponent's outMutex inside Queue. Taking the gate
    // while holding an outMutex could deadlock.
    std::lock_guard lock(gate->mutex);
    if (gate->open != gateSide || gate->shot) return DropAim("aim or shot out of turn");
    // Only aims draw from the bucket, so a player who has used up the aiming allowance can still
    // shoot. Once shot is set, later aims and a second shot in the round are refused above.
    if (!shot && !aims.Take()) return DropAim("aiming faster than the cap");
    if (shot) gate->shot = true;
    round = gate->round;
    // Queued under the lock, so it lands before a round start or an end the game strand queues next.
    // A side that dropped and may rejoin gets it in its replay: that counts as relayed too.
    bool relayed = false;
    // Sides are 0 and 1, so 1 - gateSide is the opponent. The weak pointer fails to lock when that
    // connection is gone, and the line is then offered to Keep instead.
    if (auto to = gate->sides[1 - gateSide].lock()) {
      auto how = to->Queue(std::move(relay), lineRead, &asio::query(io, asio::execution::context));
      path = how == Path::SameLoop ? &relays.relaysSameLoop : &relays.relaysOtherLoop;
      relayed = true;
    } else if ((relayed = gate->Keep(1 - gateSide, std::move(relay)))) {
      path = &relays.relaysKept;
    }
    if (shot && relayed) gate->shotRelayed[gateSide] = true;
  }
  if (path) path->Increment();
  // The strand hears of the shot after the relay has been queued. The round was copied under the
  // lock because the gate may have moved on by the time this runs.
  if (shot)
    asio::post(game, [self = shared_from_this(), at = gate.get(), round] {
      if (self->open) self->handler.OnShot(*self, at, round);
    });
}

// Appends a line and gets it out by the shortest route: a direct send when a descriptor is set, a
// write at once when the caller is on this connection's loop, otherwise one posted flush. The
// result says whether both ends share a loop.
Connection::Path Connection::Queue(std::string line, std::optional<std::chrono::steady_clock::time_point> received,
                                   const asio::execution_context* here) {
  std::unique_lock lock(outMutex);
  if (!outOpen) return Path::OtherLoop;
  // With the default cap of 262144 bytes and 262000 waiting, a line of 143 bytes just fits with
  // its newline and one of 144 closes the connection. Shut is posted, not called, because it takes
  // outMutex itself.
  if (pending.size() + writing.size() + line.size() + 1 > config.maxPendingWriteBytes) {
    outOpen = false;
    PostLocked([self = shared_from_this()] { self->Shut(CloseReason::SlowReader, true); });
    return Path::OtherLoop;
  }
  // Appending keeps the buffer the last write left behind: no allocation per line.
  pending.append(line);
  pending += '\n';
  if (sent) sent->Add(line);
  if (received) pendingRelays.push_back(*received);
  // On the sender's loop the socket is this thread's: write now rather than post.
  bool sameLoop = here && !moving && &asio::query(io, asio::execution::context) == here;
  Path path = sameLoop ? Path::SameLoop : Path::OtherLoop;
  // Whoever finishes the write in flight finds this line in pending and sends it. Starting a
  // second write here would mix the bytes of the two.
  if (writeInFlight) return path;
  if (outFd >= 0 && !moving) {
    SendLocked();
    return path;
  }
  if (sameLoop) {
    WriteLocked(lock);
    return Path::SameLoop;
  }
  // One posted flush covers every line that arrives before it runs.
  if (!flushPosted) {
    flushPosted = true;
    PostLocked([self = shared_from_this()] { self->Flush(); });
  }
  return Path::OtherLoop;
}

void Connection::Flush() {
  std::unique_lock lock(outMutex);
  flushPosted = false;
  if (writeInFlight || pending.empty() || !ioOpen) return;
  WriteLocked(lock);
}

// Entered with the lock held and no write in flight. The lock is let go around WriteOut so others
// can keep appending to pending, while writeInFlight keeps them away from writing. The swap hands
// the emptied buffer's capacity back for reuse.
void Connection::WriteLocked(std::unique_lock<std::mutex>& lock) {
  if (outFd >= 0 && !moving) return SendLocked();
  while (true) {
    // Everything queued goes out in one go: a burst costs one system call.
    writing.swap(pending);
    pending.clear();
    writingRelays.swap(pendingRelays);
    pendingRelays.clear();
    writeInFlight = true;
    lock.unlock();
    if (!WriteOut(writing)) return;  // Written comes later
    lock.lock();
    FinishWriteLocked(true);
    if (pending.empty() || !ioOpen) return;
  }
}

// Sends on the calling thread with outMutex held, so it must not block: MSG_DONTWAIT guarantees
// that, and MSG_NOSIGNAL turns a broken pipe into an error instead of a signal. If the socket
// takes 600 of 1000 bytes, the other 400 move to writing for the loop to finish.
void Connection::SendLocked() {
  std::size_t done = 0;
  while (done < pending.size()) {
    ssize_t n = ::send(outFd, pending.data() + done, pending.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // Reset or gone: the loop closes it and tells the game.
      outOpen = false;
      PostLocked([self = shared_from_this()] { self->Shut(CloseReason::PeerClosed, true); });
      return;
    }
  }
  writingRelays.swap(pendingRelays);
  pendingRelays.clear();
  if (done == pending.size()) {
    pending.clear();
    FinishWriteLocked(true);
    return;
  }
  // The socket is full: its loop writes the rest once there is room.
  writing.assign(pending, done);
  pending.clear();
  writeInFlight = true;
  PostLocked([self = shared_from_this()] {
    // On false, a later handler or the error path calls Written; calling it here as well would
    // finish the same write twice.
    if (self->WriteOut(self->writing)) self->Written({});
  });
}

// Relay latency is sampled only when the whole burst has been written; after a failure the stamps
// are discarded.
void Connection::FinishWriteLocked(bool ok) {
  writeInFlight = false;
  writing.clear();
  if (ok && !writingRelays.empty()) {
    auto now = std::chrono::steady_clock::now();
    for (auto at : writingRelays) relayLatency->Observe(std::chrono::duration<double>(now - at).count());
  }
  writingRelays.clear();
}

void Connection::Written(const boost::system::error_code& ec) {
  std::unique_lock lock(outMutex);
  FinishWriteLocked(!ec);
  if (!ioOpen) return;
  if (ec) {
    // Shut locks outMutex again, so the lock is released first.
    lock.unlock();
    return Shut(CloseReason::PeerClosed, true);
  }
  if (!pending.empty()) WriteLocked(lock);
}

// Runs on the connection's loop, and only the first call acts. Taking the lock waits for a direct
// send on another thread to finish before the transport is ended.
void Connection::Shut(CloseReason reason, bool tellGame) {
  if (!ioOpen) return;
  ioOpen = false;
  {
    // Nobody writes to the descriptor once it may close and be reused.
    std::lock_guard lock(outMutex);
    outOpen = false;
    outFd = -1;
  }
  EndIo(reason);
  if (tellGame) asio::post(game, [self = shared_from_this(), reason] { self->ClosedByIo(reason); });
}

// ---- a player of another instance ----

RemoteConnection::RemoteConnection(asio::any_io_executor io, Strand game, ConnectionHandler& handler,
                                   const GameConfig& config, std::uint64_t id, std::string address, std::string key,
                                   Out out, End end)
    : Connection(io, game, handler, config, id, std::move(address), Transport::Cluster),
      unused(io),
      key(std::move(key)),
      out(std::move(out)),
      end(std::move(end)) {}

void RemoteConnection::Feed(std::string line) {
  asio::post(FixedExecutor(), [self = std::static_pointer_cast<RemoteConnection>(shared_from_this()),
                               line = std::move(line)] { self->Received(line); });
}

// Takes off the final newline that Queue adds and leaves those between lines: "a\nb\n" goes out as
// "a\nb". The bytes are never empty, as each queued line brings at least its newline. Returning
// true means the write is already complete.
bool RemoteConnection::WriteOut(const std::string& bytes) {
  // Handed to the bus at once: nothing is left pending when the connection ends.
  out(bytes.substr(0, bytes.size() - 1));
  return true;
}

void RemoteConnection::EndIo(CloseReason reason) { end(reason); }

// ---- TCP: one message a line ----

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, Strand game, ConnectionHandler& handler,
                             const GameConfig& config, std::uint64_t id, std::string address)
    : Connection(socket.get_executor(), game, handler, config, id, std::move(address), Transport::Tcp),
      socket(std::move(socket)) {
  // Gives Queue the descriptor for direct sends from other threads. The this-> matters: the
  // parameter of the same name has been moved from.
  WriteDirectlyTo(this->socket.native_handle());
}

void TcpConnection::BeginIo() {
  // What the loop writes itself (the rest of a full socket's burst) never blocks it.
  boost::system::error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return Shut(CloseReason::PeerClosed, true);
  Read();
}

// One read is outstanding at a time, and reading tells StartMove and Settle that its handler has
// yet to return. The captured pointer keeps readBuffer alive until then.
void TcpConnection::Read() {
  reading = true;
  socket.async_read_some(asio::buffer(readBuffer),
                         [self = std::static_pointer_cast<TcpConnection>(shared_from_this())](
                             const boost::system::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
}

// Bytes that arrive during a move are still framed here, but no new read starts on the old loop.
// An aborted read is harmless only while a move is waiting; otherwise an error closes the
// connection.
void TcpConnection::OnRead(const boost::system::error_code& ec, std::size_t n) {
  reading = false;
  if (IoOpen()) {
    if (!ec) {
      Heard();
      Frame(std::string_view(readBuffer.data(), n));
    } else if (ec != asio::error::operation_aborted || !moveTo) {
      Shut(CloseReason::PeerClosed, true);
    }
  }
  if (Settle()) return;
  if (IoOpen()) Read();
}

// With the default cap a line of 4096 bytes passes and one of 4097 closes the connection, even
// before its newline has come. A line that lies whole in the chunk is handled without a copy;
// partial holds only a line split across reads. Once Received answers false, the rest of the chunk
// is dropped.
void TcpConnection::Frame(std::string_view chunk) {
  const std::size_t cap = Config().maxLineBytes;
  while (!chunk.empty()) {
    auto lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      if (partial.size() + chunk.size() > cap) return Shut(CloseReason::LineTooLong, true);
      partial.append(chunk);
      return;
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
}

// Keeps the address of bytes, not a copy, so the buffer must stay unchanged until the write ends;
// writeInFlight sees to that.
bool TcpConnection::WriteOut(const std::string& bytes) {
  out = &bytes;
  outOffset = 0;
  return WriteMore();
}

// True means everything is written and the caller reports it. False means Written is called from
// here or later from OnWritable, so outMutex must not be held on entry.
bool TcpConnection::WriteMore() {
  while (outOffset < out->size()) {
    boost::system::error_code ec;
    std::size_t n = socket.write_some(asio::buffer(out->data() + outOffset, out->size() - outOffset), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      waitingOut = true;
      socket.async_wait(asio::ip::tcp::socket::wait_write,
                        [self = std::static_pointer_cast<TcpConnection>(shared_from_this())](
                            const boost::system::error_code& wec) { self->OnWritable(wec); });
      return false;
    }
    if (ec) {
      out = nullptr;
      Written(ec);
      return false;
    }
    outOffset += n;
  }
  out = nullptr;
  return true;
}

void TcpConnection::OnWritable(const boost::system::error_code& ec) {
  waitingOut = false;
  // Settle comes before the error check because a move cancels this wait. out and outOffset are
  // kept, so ResumeIo can go on at the same byte.
  if (Settle() || !IoOpen() || !out) return;
  if (ec) {
    out = nullptr;
    return Written(ec);
  }
  if (WriteMore()) Written({});
}

void TcpConnection::StartMove(asio::any_io_executor to) {
  moveTo = std::move(to);
  if (reading || waitingOut) {
    // Their handlers come back (aborted, or with what they had) and settle the move.
    boost::system::error_code ignored;
    socket.cancel(ignored);
    return;
  }
  Settle();
}

// True tells the caller to start no more I/O on this loop. When a read and a write wait are both
// outstanding, the first handler to return stops at the second test and the last one carries out
// the move.
bool TcpConnection::Settle() {
  if (!moveTo) return false;
  if (reading || waitingOut) return true;
  auto to = std::move(*moveTo);
  moveTo.reset();
  if (IoOpen()) {
    boost::system::error_code ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    if (!ec) {
      // The descriptor keeps its number through release and assign, so the one used for direct
      // sends stays valid.
      int fd = socket.release(ec);
      if (!ec) {
        asio::ip::tcp::socket moved(to);
        moved.assign(protocol, fd, ec);
        if (!ec) moved.non_blocking(true, ec);
        if (!ec) {
          socket = std::move(moved);
        } else {
          // After release nobody owns fd. If assign failed it is closed by hand; if a later step
          // failed, moved owns it and closes it when destroyed.
          if (!moved.is_open()) ::close(fd);
          QVS_LOG_LIMITED(Warning, "connection #" << Id() << ": could not change loops: " << ec.message());
          Shut(CloseReason::PeerClosed, true);
        }
      }
    }
    if (ec && IoOpen()) {
      // Still on the old loop: the duel is relayed across loops, as before.
      QVS_LOG_LIMITED(Warning, "connection #" << Id() << ": stays on its loop: " << ec.message());
      to = socket.get_executor();
    }
  }
  // Called even when the connection was shut meanwhile, so that the held work is posted and moving
  // is cleared.
  Moved(std::move(to));
  return true;
}

void TcpConnection::ResumeIo() {
  if (!IoOpen()) return;
  Read();
  if (out && !waitingOut && WriteMore()) Written({});
}

// Errors are ignored because the peer may already be gone. Closing aborts an outstanding read or
// wait, whose handler then finds the I/O closed and stops.
void TcpConnection::EndIo(CloseReason) {
  boost::system::error_code ignored;
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace qv::server
