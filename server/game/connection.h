#pragma once
// One client of the game service: messages in, queued messages out, whatever
// carries them. Transports (TcpConnection: LF-framed lines; WebSocketConnection:
// one message a text frame) only frame; everything the game decides is here.
//
// Each connection's socket lives on one network loop (one thread), where its
// messages are framed, checked against the size and flood limits and parsed, so
// that work runs in parallel across loops. The service's state lives on the game
// strand: parsed messages and the close notice cross over by posting, in order.
// Fields below marked "game strand" are only touched there.
//
// Aims and shots are most of the traffic, so they never cross to the game
// strand: the sender's loop checks them against its battle's AimGate and hands
// the relay to the opponent's connection itself. The two sides of a duel are
// put on one loop when they are matched (MoveTo), so the relay is written to
// the opponent inside the handler that read it: no hop, no wake-up. Only a
// shot's arrival is posted to the game strand, which owns the round's timing.
//
// What goes out is queued under the connection's own lock, from any thread, in
// the order it was queued. Over TCP the thread that queues it writes it there and
// then, with one system call a burst: the game strand's round timers wake no
// loop. Only a socket that is full leaves the rest to its loop.
// Every loop must be run by one thread only.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/messages.h"
#include "server/config.h"
#include "server/game/tokens.h"

namespace prometheus {
class Histogram;
}

namespace qv::server {

class Connection;
struct Battle;

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

/// The lines one side of a duel has been sent since its match reply, counted, the
/// last `capacity` of them kept: a rejoin names how many its client saw, and what a
/// dead link swallowed is replayed from here. Written by whoever feeds that side
/// (its connection under its output lock, or the gate while the side is held); the
/// game strand hands it from one to the other.
struct SentLines {
  explicit SentLines(std::size_t capacity) : capacity(capacity) {}
  /// Takes the line's buffer, handing back the oldest one's: no copy, no allocation.
  void Add(std::string& line) {
    if (capacity == 0) {
    } else if (ring.size() < capacity) {
      ring.push_back(std::move(line));
    } else {
      ring[total % capacity].swap(line);
    }
    ++total;
  }
  /// Lines [from, total) are all still kept.
  bool Has(std::uint64_t from) const { return from <= total && total - from <= ring.size(); }
  const std::string& At(std::uint64_t i) const { return ring[i % capacity]; }

  std::size_t capacity;
  std::uint64_t total = 0;
  std::vector<std::string> ring;
};

/// What the connections' loops need to relay a battle's aims and shots. The
/// game strand opens it for the side on turn and closes it when the round or
/// the duel moves on; what follows `mutex` is read and written under it, and
/// whatever either side queues to a client while holding it keeps its order.
struct AimGate {
  // Fixed before the gate is handed to the connections.
  std::int64_t battleId = 0;
  std::string uids[2];

  std::mutex mutex;
  std::weak_ptr<Connection> sides[2];  // reset once a side has left
  int open = -1;                       // the side whose aims and shot are relayed now; -1: none
  bool shot = false;                   // this round's one shot has been relayed
  std::uint64_t round = 0;
  bool shotRelayed[2] = {false, false};  // a side has had a shot relayed in this battle
  // A side whose connection dropped and may rejoin: what is relayed to it is kept for its replay.
  bool held[2] = {false, false};
  std::shared_ptr<SentLines> sent[2];  // what each side has been sent in this battle
  std::uint64_t heldAt[2] = {0, 0};    // sent[side]->total when its hold began
  bool overflowed[2] = {false, false};  // more than maxKept: the replay could not be whole
  std::size_t maxKept = 0;

  /// Keeps `line` for side `to` if it is held; false when it is not kept. The
  /// caller holds `mutex`.
  bool Keep(int to, std::string line) {
    if (!held[to]) return false;
    if (sent[to]->total - heldAt[to] >= maxKept) {
      overflowed[to] = true;
      return false;
    }
    sent[to]->Add(line);
    return true;
  }
};

enum class CloseReason {
  PeerClosed,  // end of stream or a reset from the client
  LineTooLong,
  Flood,
  SlowReader,  // output piled up past the cap
  LoginTimeout,
  Idle,     // logged in, and silent past the idle time-out
  Refused,  // the service turned it away (caps, storage trouble)
  Shutdown,
  BadFrame,  // a frame the transport does not carry messages in (a binary WebSocket frame)
  // Across instances: a visiting player's duel is over and it goes back to its own
  // instance, or that instance (or the Redis between them) is gone.
  Released,
  InstanceLost,
  // A fresh connection of the same player took its seat in a running duel.
  Replaced,
};
const char* CloseReasonName(CloseReason reason);
/// The reason as the figures label it (peer_closed, flood, …).
const char* CloseReasonLabel(CloseReason reason);

/// What carries a connection's messages; the figures are labelled with its name.
/// Cluster: a player of another instance whose duel is homed here (its own
/// instance counts its socket).
enum class Transport { Tcp, WebSocket, Cluster };
const char* TransportName(Transport transport);

/// Called on the game strand.
class ConnectionHandler {
 public:
  virtual ~ConnectionHandler() = default;
  /// A line that parsed as a message (a JSON object with an integer msgId).
  virtual void OnMessage(Connection& connection, const protocol::Json& message) = 0;
  /// Called once, when the connection closes for any reason.
  virtual void OnClosed(Connection& connection, CloseReason reason) = 0;
  /// The connection's shot in round `round` of `gate` was relayed.
  virtual void OnShot(Connection& connection, const AimGate* gate, std::uint64_t round) = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  /// `io` is where its socket lives (a loop, or a strand on one); `game` is the service's strand.
  Connection(boost::asio::any_io_executor io, Strand game, ConnectionHandler& handler, const GameConfig& config,
             std::uint64_t id, std::string address, Transport transport);
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Game strand.

  /// Starts reading. TCP_NODELAY is set first.
  void Start();
  /// Queues one message.
  void Send(std::string line);
  /// The gate this connection's aims and shots go through from now on, as side
  /// `side`; none (nullptr) sends them to the game strand, which drops them.
  void UseGate(std::shared_ptr<AimGate> gate, int side);
  /// Closes (idempotent); the handler's OnClosed runs before this returns.
  void Close(CloseReason reason);
  bool IsOpen() const { return open; }
  /// Every line queued from now on is added to `sent` too (null: no more).
  void Record(std::shared_ptr<SentLines> sent);
  /// TCP keep-alive, switched on once the client has logged in.
  void EnableKeepAlive();
  /// The loop its socket is on, or is moving to.
  boost::asio::io_context& Loop() const { return *home; }
  /// Moves the socket onto `loop`, where the opponent's lives; false when the
  /// transport cannot move (a WebSocket's stream keeps timers on its first loop).
  bool MoveTo(boost::asio::io_context& loop);
  /// While its duel is homed on another instance, the client's lines go to `forward`
  /// as read, unparsed (the home checks them); null hands them back to this service.
  void ForwardTo(std::function<void(std::string_view line)> forward);
  /// Any thread: queues lines for the client that another instance relayed.
  void Relay(std::string lines);

  std::uint64_t Id() const { return id; }
  Transport Carrier() const { return transport; }
  const std::string& Address() const { return address; }
  boost::asio::steady_timer& LoginTimer() { return loginTimer; }
  boost::asio::steady_timer& MatchTimer() { return matchTimer; }
  boost::asio::steady_timer& IdleTimer() { return idleTimer; }
  /// Time since the client's last bytes arrived (or the connection opened); any thread.
  std::chrono::steady_clock::duration SinceLastRead() const;

  // The service's view of the client (game strand).
  std::string uid;  // empty until logged in
  std::string nickname;
  std::chrono::steady_clock::time_point loginAt{};
  std::int64_t storedBest = 0;  // the best score on record for the identity
  bool loginPending = false;
  int unmatchedReport = 0;         // an 11 sent with no battle; its 8 may name one
  bool queued = false;             // waiting for an opponent
  std::uint64_t queueTicket = 0;   // tells a stale match-wait time-out from the current one
  std::shared_ptr<Battle> battle;  // the battle it takes part in
  RateBucket scorePosts;           // best-score posts it may still make
  // Across instances (game strand): the instance its duel is homed on (empty: this one),
  // whether that home has taken it, and what it asked for, should it need to queue again.
  std::string homeInstance;
  bool homeAnswered = false;
  std::chrono::steady_clock::time_point waitUntil{};
  protocol::BattleRequest wanted;

 protected:
  // What a transport provides, all on the connection's loop.

  /// The socket underneath, for its options.
  virtual boost::asio::ip::tcp::socket& Socket() = 0;
  /// Starts reading (after any handshake); each message goes to Received.
  virtual void BeginIo() = 0;
  /// Writes `writing` (LF-terminated messages): true when it is all written already,
  /// else it calls Written once it is (or failed).
  virtual bool WriteOut(const std::string& writing) = 0;
  /// Closes the transport for `reason`; the base has already marked it shut.
  virtual void EndIo(CloseReason reason) = 0;
  virtual bool Movable() const { return false; }
  /// Lets go of the loop's handlers; calls Moved once none is left on the old loop.
  virtual void StartMove(boost::asio::any_io_executor) {}
  /// On the new loop: reads (and writes what was under way) again.
  virtual void ResumeIo() {}

  // What a transport calls, on the connection's loop.

  /// One complete message as framed (no LF); false once the connection is shut.
  bool Received(std::string_view message);
  void Written(const boost::system::error_code& ec);
  /// Bytes arrived: the idle time-out starts again.
  void Heard();
  /// Closes the connection from the transport's side.
  void Shut(CloseReason reason, bool tellGame);
  /// The socket is on `to` now (or still where it was, if it could not move).
  void Moved(boost::asio::any_io_executor to);
  /// What is queued may be written to `fd` straight from whichever thread queues it
  /// (a plain socket: no framing state on its loop). Before Start.
  void WriteDirectlyTo(int fd) { outFd = fd; }
  bool IoOpen() const { return ioOpen; }
  const GameConfig& Config() const { return config; }
  /// Where its handlers run; only for a transport that never moves.
  const boost::asio::any_io_executor& FixedExecutor() const { return io; }

 private:
  enum class Path { SameLoop, OtherLoop };

  // Connection's loop.
  void HandleLine(std::string_view line);
  void RelayAim(const protocol::Json& message, protocol::MsgId kind);
  void DropAim(const char* why);
  void Flush();
  // Any thread. Queues a line; `received` is when a relayed line's sender's bytes were read,
  // for the relay latency figure. Called from a handler of `here`, and this connection on
  // it too, the line is written before it returns.
  Path Queue(std::string line, std::optional<std::chrono::steady_clock::time_point> received,
             const boost::asio::execution_context* here);
  /// Runs `f` on the connection's loop, after whatever was posted before it.
  template <class F>
  void Post(F&& f);
  template <class F>
  void PostLocked(F&& f);  // with outMutex held
  // With outMutex held; the write may unlock it.
  void WriteLocked(std::unique_lock<std::mutex>& lock);
  void FinishWriteLocked(bool ok);
  void SendLocked();
  // Game strand.
  void ClosedByIo(CloseReason reason);

  boost::asio::any_io_executor io;  // under outMutex; only its own loop changes it
  Strand game;
  ConnectionHandler& handler;
  const GameConfig& config;
  std::uint64_t id;
  std::string address;
  Transport transport;
  prometheus::Histogram* relayLatency;  // this transport's series
  boost::asio::steady_timer loginTimer;  // on the game strand
  boost::asio::steady_timer matchTimer;  // on the game strand
  boost::asio::steady_timer idleTimer;   // on the game strand
  // steady_clock ticks of the last read: written on the connection's loop, read by the idle check.
  std::atomic<std::chrono::steady_clock::rep> lastRead;
  bool open = true;                                 // game strand
  boost::asio::io_context* home;  // game strand

  // Connection's loop.
  bool ioOpen = true;
  std::chrono::steady_clock::time_point floodWindow{};
  int linesInWindow = 0;
  std::chrono::steady_clock::time_point lineRead{};  // of the line being handled
  std::shared_ptr<AimGate> gate;
  int gateSide = -1;
  std::function<void(std::string_view)> forward;
  RateBucket aims;

  // Under outMutex: what goes out, and where the connection's handlers run.
  std::mutex outMutex;
  bool outOpen = true;
  std::string pending;  // LF-terminated messages queued while a write is in flight
  std::string writing;  // the bytes of the write in flight (read on the loop without the lock)
  // When the relays in `pending` and `writing` were read off their senders' sockets.
  std::vector<std::chrono::steady_clock::time_point> pendingRelays, writingRelays;
  bool writeInFlight = false;
  bool flushPosted = false;
  int outFd = -1;  // see WriteDirectlyTo; -1 once shut
  std::shared_ptr<SentLines> sent;  // see Record
  // While the socket moves to another loop, what is posted waits here and follows it.
  bool moving = false;
  std::vector<std::function<void()>> held;
};

/// A player connected to another instance whose duel is homed here. Its instance
/// forwards the client's lines (Feed), and what this service sends it goes back
/// through `out`; everything else is a connection like any other, checks included.
class RemoteConnection final : public Connection {
 public:
  using Out = std::function<void(std::string lines)>;
  using End = std::function<void(CloseReason)>;
  RemoteConnection(boost::asio::any_io_executor io, Strand game, ConnectionHandler& handler, const GameConfig& config,
                   std::uint64_t id, std::string address, std::string key, Out out, End end);
  /// Any thread: a line its client sent.
  void Feed(std::string line);
  /// "instance connection" of the client on its own instance.
  const std::string& Key() const { return key; }

 private:
  boost::asio::ip::tcp::socket& Socket() override { return unused; }
  void BeginIo() override {}
  bool WriteOut(const std::string& bytes) override;
  void EndIo(CloseReason reason) override;

  boost::asio::ip::tcp::socket unused;  // never opened: the client's socket is on its own instance
  std::string key;
  Out out;
  End end;
};

/// The game service's own transport: newline-delimited JSON over TCP.
class TcpConnection final : public Connection {
 public:
  /// `socket` is on its loop (or a strand on it).
  TcpConnection(boost::asio::ip::tcp::socket socket, Strand game, ConnectionHandler& handler,
                const GameConfig& config, std::uint64_t id, std::string address);

 private:
  boost::asio::ip::tcp::socket& Socket() override { return socket; }
  void BeginIo() override;
  bool WriteOut(const std::string& writing) override;
  void EndIo(CloseReason reason) override;
  bool Movable() const override { return true; }
  void StartMove(boost::asio::any_io_executor to) override;
  void ResumeIo() override;
  void Read();
  void OnRead(const boost::system::error_code& ec, std::size_t n);
  void Frame(std::string_view chunk);
  /// True once `out` is all written; false while it waits for room, or after a failure.
  bool WriteMore();
  void OnWritable(const boost::system::error_code& ec);
  /// A move waits for the read and write handlers to come back: true once one is under way.
  bool Settle();

  boost::asio::ip::tcp::socket socket;
  std::array<char, 8192> readBuffer{};
  std::string partial;  // bytes of a line not yet complete
  const std::string* out = nullptr;  // the write under way
  std::size_t outOffset = 0;
  bool reading = false;      // a read is armed
  bool waitingOut = false;   // a wait for room to write is armed
  std::optional<boost::asio::any_io_executor> moveTo;  // a move under way
};

}  // namespace qv::server
