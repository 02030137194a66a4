// quivra-load: drives a quivra-server with thousands of real clients in duels (TCP,
// and with --websocket a share of them through the HTTP port's WebSocket gateway)
// and reports the relay latency, lost messages and the server's CPU and memory.
//
//   quivra-load --server build/quivra-server            # starts its own server
//   quivra-load --port 23839 --pid 1234                 # a server already running
//
// Each client asks for an identity, logs in and asks for a duel; once matched it
// says ready and, on each of its turns, aims 10 times a second for five seconds
// and then shoots. Every aim carries a sequence number in its rate, so the
// opponent's client finds the send time and measures the one-way relay. The
// clients run on a few threads, each with an io_context of its own; the server
// is a process of its own (one process may hold only so many open files).

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "protocol/messages.h"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
namespace pr = qv::protocol;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The factor is 2^-20, so sequence number 3 travels as 3/1048576 and a division by the same factor
// gives back 3. OnAimTick wraps the number at 2^20 first, which keeps the rate in [0, 1).
constexpr double kSeqScale = 1.0 / (1 << 20);  // a sequence number as an exactly representable rate
// Slots for send times, indexed by sequence number modulo 1024. It must divide 2^20: number
// 1048581 is sent as 5, and both 1048581 % 1024 and 5 % 1024 name slot 5. A slot is overwritten
// 1024 aims later, about 102 s of aiming at the default interval.
constexpr std::size_t kRing = 1024;

// main completes these values before it starts the shard threads. From then on the clients read
// them through Client::options without a lock, so nothing may write here while the threads run.
struct Options {
  std::string serverBinary;
  std::string host = "127.0.0.1";
  int port = 0;
  std::vector<int> ports;  // instances of one cluster: client i goes to ports[i % size]
  bool cross = false;      // one pair at a time, so every duel joins two instances
  bool burst = false;      // everyone logs in first, then all ask for a duel at once
  int httpPort = 0;
  int pid = 0;
  double websocketShare = 0;  // of the clients, through the WebSocket gateway
  int clients = 10000;
  int seconds = 60;
  int threads = 4;
  // With the interval below this sets a turn's length: 50 aims at 100 ms, then the shot on the
  // tick after the last aim, 5.1 s after the turn began.
  int aimsPerTurn = 50;
  int aimIntervalMs = 100;
  // A total over all shards; main divides it by the thread count.
  int connectParallel = 256;
  int serverThreads = 4;
  int nice = 0;
  double budgetMs = 10.0;
};

// Shard threads add to these while main polls them, hence atomics. Aims are counted over the whole
// run, not just the measured window, so that sent minus received is the loss.
std::atomic<std::int64_t> gAimsSent{0}, gAimsReceived{0}, gShotsSent{0}, gShotsReceived{0};
// gCrossed counts duels, while gMatched below counts clients: 10000 matched clients make 5000
// duels.
std::atomic<std::int64_t> gCrossed{0}, gLastMatchNs{0};
std::atomic<std::int64_t> gLoggedIn{0}, gMatched{0}, gUnmatched{0}, gEnded{0}, gDisconnected{0}, gConnectRetries{0};
// gRecording gates the latency samples alone; gStopAiming ends the aim timers' chains at their
// next tick.
std::atomic<bool> gRecording{false}, gStopAiming{false};

// Both ends of a relay run in this process and read the same monotonic clock, so subtracting two
// of these values gives a one-way time with no clocks to synchronise.
std::int64_t Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

class Client;
// Guards both maps below, since the two sides of a duel may belong to shards on different threads.
std::mutex gDirectoryMutex;
std::unordered_map<std::string, Client*> gDirectory;  // UID → client
std::unordered_map<std::int64_t, Client*> gBattles;   // battle → its first side to be matched

// Relays by the sender's and the receiver's transport: [sender is WebSocket][receiver is WebSocket].
using LatencyTable = std::array<std::array<std::vector<float>, 2>, 2>;

// One thread runs io, so its clients' queues, buffers and rng need no locks. What crosses shards
// is atomic or under gDirectoryMutex. io is declared before clients and is therefore destroyed
// after them, as their sockets and timers require.
struct Shard {
  asio::io_context io{1};
  LatencyTable latenciesMs;  // this shard's thread only
  std::vector<std::unique_ptr<Client>> clients;
  // Shared by this shard's connect chains, which run on its one thread, so two chains never take
  // the same client.
  std::size_t nextToConnect = 0;
  std::mt19937 rng{std::random_device{}()};
};

// A player driven by the server's replies: Connect leads to Begin, which starts the read loop, and
// OnLine answers a message with the next request. The handlers capture a bare `this`, so a client
// must keep its address and stay alive while its loop runs; the shard holds it by unique_ptr for
// that.
class Client {
 public:
  /// `web`: through the WebSocket gateway at `endpoint` (the HTTP port), else the TCP port.
  Client(Shard& shard, tcp::endpoint endpoint, bool web)
      : web(web), shard(shard), endpoint(endpoint), socket(shard.io), aimTimer(shard.io) {
    // Zero marks a slot never used, which the receiver skips. Relaxed order is enough because no
    // shard thread runs yet.
    for (auto& t : sendTimes) t.store(0, std::memory_order_relaxed);
  }

  // Calls `onDone` once the client is connected, for a WebSocket client after the upgrade. A
  // failure goes to Retry, which comes back here with no limit on attempts, so a refused
  // connection delays its chain but does not end it.
  void Connect(std::function<void()> onDone) {
    socket.async_connect(endpoint, [this, onDone](const boost::system::error_code& ec) {
      if (ec) return Retry(onDone);
      socket.set_option(tcp::no_delay(true));
      if (!web) return Begin(onDone);
      // The stream takes the socket over and leaves the `socket` member moved-from. From here a
      // non-null `ws` is what sends Read and Send down the WebSocket path.
      ws = std::make_unique<websocket::stream<tcp::socket>>(std::move(socket));
      ws->async_handshake(endpoint.address().to_string() + ":" + std::to_string(endpoint.port()), "/game-ws",
                          [this, onDone](const boost::system::error_code& hec) {
                            if (hec) {
                              ws.reset();
                              return Retry(onDone);
                            }
                            ws->text(true);
                            Begin(onDone);
                          });
    });
  }

  std::array<std::atomic<std::int64_t>, kRing> sendTimes;  // written by this client's shard, read by the opponent's
  const bool web;

 private:
  // Replaces the socket, which may have failed or been moved into a stream, before the next
  // attempt in 100 ms.
  void Retry(std::function<void()> onDone) {
    ++gConnectRetries;
    boost::system::error_code ignored;
    socket.close(ignored);
    socket = tcp::socket(shard.io);
    // The handler holds the shared_ptr to its own timer; without that the timer would be destroyed
    // on return and the wait cancelled at once.
    auto retry = std::make_shared<asio::steady_timer>(shard.io, std::chrono::milliseconds(100));
    retry->async_wait([this, onDone, retry](const boost::system::error_code&) { Connect(onDone); });
  }

  // `onDone` comes first so that the chain goes on to its next client without waiting for this
  // one's login. The parallel limit thus bounds connections being made, not logins in progress.
  void Begin(std::function<void()> onDone) {
    onDone();
    Send(pr::Encode(pr::IdRequest{}));
    Read();
  }

  // Keeps one read outstanding and starts the next from its handler. An error ends the chain,
  // counts a disconnect and stops the aiming. main stops the loops before the sockets close, so
  // the program's own shutdown is not counted.
  void Read() {
    if (ws) {
      ws->async_read(frame, [this](const boost::system::error_code& ec, std::size_t) {
        if (ec) {
          ++gDisconnected;
          aimTimer.cancel();
          return;
        }
        auto data = frame.cdata();
        // The view points into `frame`, so OnLine has to finish with it before the bytes are
        // consumed.
        OnLine(std::string_view(static_cast<const char*>(data.data()), data.size()));
        frame.consume(frame.size());
        Read();
      });
      return;
    }
    socket.async_read_some(asio::buffer(chunk), [this](const boost::system::error_code& ec, std::size_t n) {
      if (ec) {
        ++gDisconnected;
        aimTimer.cancel();
        return;
      }
      buffer.append(chunk.data(), n);
      // A read may hold several lines and part of another. With "ab\ncd\ne" in the buffer, OnLine
      // gets "ab" and "cd", `start` ends at 6, and "e" stays for the next read to complete.
      // Erasing once after the loop avoids shifting the rest for each line.
      std::size_t start = 0;
      for (auto lf = buffer.find('\n'); lf != std::string::npos; lf = buffer.find('\n', start)) {
        OnLine(std::string_view(buffer).substr(start, lf - start));
        start = lf + 1;
      }
      buffer.erase(0, start);
      Read();
    });
  }

  // Must run on the shard's thread, as the queues are unguarded. The line comes without a newline:
  // TCP adds one below, while for WebSocket the frame itself ends the message.
  void Send(std::string line) {
    if (ws) {
      // One message a frame, one write at a time.
      frames.push_back(std::move(line));
      // A size of one means the queue was empty and no write is running. Otherwise the handler of
      // the write under way sends this frame in its turn.
      if (frames.size() == 1) FlushFrame();
      return;
    }
    pending += line;
    pending += '\n';
    // Non-empty `writing` means a write is in flight. Lines queued meanwhile gather in `pending`
    // and leave together: three lines sent during one write go out as a single next write.
    if (!writing.empty()) return;
    Flush();
  }

  void Flush() {
    // async_write needs its buffer unchanged until the handler runs, so new lines go to `pending`
    // while `writing` is left alone. Both callers come here with `writing` empty.
    writing.swap(pending);
    pending.clear();
    asio::async_write(socket, asio::buffer(writing), [this](const boost::system::error_code& ec, std::size_t) {
      writing.clear();
      if (!ec && !pending.empty()) Flush();
    });
  }

  void FlushFrame() {
    // The frame stays at the front of the deque until it is written, because the operation refers
    // to its bytes. Pushing at the back of a deque leaves references to its elements valid; a
    // vector could move them during the write.
    ws->async_write(asio::buffer(frames.front()), [this](const boost::system::error_code& ec, std::size_t) {
      frames.pop_front();
      if (!ec && !frames.empty()) FlushFrame();
    });
  }

  // Runs on the shard's thread for one complete message. Text that does not parse is dropped.
  void OnLine(std::string_view line) {
    auto msg = pr::ParseMessage(line);
    if (!msg) return;
    // A message without a known id is taken as a RoundTimer, which has no case here and so falls
    // to the default and is ignored.
    switch (pr::MsgIdOf(*msg).value_or(pr::MsgId::RoundTimer)) {
      case pr::MsgId::RequestId:
        uid = pr::ParseIdReply(*msg)->uid;
        Send(pr::Encode(pr::LoginRequest{uid}));
        break;
      case pr::MsgId::Login: {
        uid = pr::ParseLoginReply(*msg)->uid;
        {
          std::lock_guard lock(gDirectoryMutex);
          gDirectory[uid] = this;
        }
        ++gLoggedIn;
        // Held back, the main thread orders the requests.
        if (!options->cross && !options->burst) RequestBattle();
        break;
      }
      case pr::MsgId::RequestBattle: {
        auto match = pr::ParseMatchReply(*msg);
        if (!match || match->state != pr::kMatched) {
          // A refusal does not retire the client: it is counted for the report and the client asks
          // again at once.
          ++gUnmatched;
          RequestBattle();
          break;
        }
        battleId = match->battleId;
        {
          // The match reply names the opponent by an alias, so the two sides find each other by battle.
          std::lock_guard lock(gDirectoryMutex);
          // The first side of a battle to arrive inserts itself. The second finds it there, links
          // both clients to each other and erases the entry, so the map holds just the battles
          // with one side known.
          auto [it, first] = gBattles.try_emplace(battleId, this);
          if (!first) {
            opponent = it->second;
            it->second->opponent = this;
            // The second side alone does this, so a duel adds one and not two.
            if (it->second->endpoint != endpoint) ++gCrossed;
            gBattles.erase(it);
          }
        }
        // Raises gLastMatchNs to the latest time seen by any thread. If 100 is stored, this thread
        // has 130 and another stores 150 first, the exchange fails, `last` becomes 150 and the
        // loop ends with 150 kept. It must come before ++gMatched, as main reads the time once
        // that count is complete.
        for (std::int64_t now = Now(), last = gLastMatchNs; now > last && !gLastMatchNs.compare_exchange_weak(last, now);) {
        }
        ++gMatched;
        Send(pr::Encode(pr::ReadyRequest{uid, battleId}));
        break;
      }
      case pr::MsgId::RoundStart: {
        auto round = pr::ParseRoundStart(*msg);
        // The round names the player whose turn it is; the other side just waits for the relayed
        // aims.
        if (round && round->uid == uid) StartTurn();
        break;
      }
      case pr::MsgId::Aiming: {
        auto aim = pr::ParseAimRelay(*msg);
        // Counted before the checks below, so an aim that arrives before the two sides are linked
        // is not taken for a lost one; it merely goes unmeasured.
        ++gAimsReceived;
        Client* from = opponent.load(std::memory_order_acquire);
        if (!aim || !from) break;
        // Undoes the sender's scaling; the rounding absorbs any small error picked up on the way
        // through the text.
        auto seq = static_cast<std::uint64_t>(std::llround(aim->aimingRate / kSeqScale));
        // Pairs with the release store in OnAimTick, which runs on the sender's shard.
        std::int64_t sent = from->sendTimes[seq % kRing].load(std::memory_order_acquire);
        if (gRecording.load(std::memory_order_relaxed) && sent > 0)
          shard.latenciesMs[from->web][web].push_back(static_cast<float>((Now() - sent) / 1e6));
        break;
      }
      case pr::MsgId::Shot: ++gShotsReceived; break;
      case pr::MsgId::BattleEnd: ++gEnded; break;
      default: break;
    }
  }

 public:
  // For the main thread: posting moves the request to the shard's own thread, where the rng and
  // the send queue may be touched.
  void RequestBattleLater() {
    asio::post(shard.io, [this] { RequestBattle(); });
  }

 private:
  // Draws two points on opposite sides: the first x lies between -15 and -9, the second between 9
  // and 15, and both y between -5 and 5.
  void RequestBattle() {
    std::uniform_real_distribution<double> x(9, 15), y(-5, 5);
    Send(pr::Encode(pr::BattleRequest{uid, 1, 1, -x(shard.rng), y(shard.rng), x(shard.rng), y(shard.rng)}));
  }

  void StartTurn() {
    aimsThisTurn = 0;
    // Setting the expiry cancels a wait still pending from an earlier turn, whose handler then
    // gets an error and returns, so two chains of ticks do not run side by side. The first aim
    // comes one interval after the turn starts.
    aimTimer.expires_after(std::chrono::milliseconds(options->aimIntervalMs));
    aimTimer.async_wait([this](const boost::system::error_code& ec) { OnAimTick(ec); });
  }

  void OnAimTick(const boost::system::error_code& ec) {
    if (ec || gStopAiming) return;
    // The tick after the last aim shoots and does not set the timer again; the next RoundStart
    // that names this player does.
    if (aimsThisTurn >= options->aimsPerTurn) {
      ++gShotsSent;
      Send(pr::Encode(pr::AimRequest{pr::MsgId::Shot, uid, battleId, 0.5, 45.0}));
      return;
    }
    ++aimsThisTurn;
    std::uint64_t s = ++seq;
    // Stored before the send, so that the time is in place whenever the relay reaches the
    // opponent's thread.
    sendTimes[s % kRing].store(Now(), std::memory_order_release);
    ++gAimsSent;
    Send(pr::Encode(pr::AimRequest{pr::MsgId::Aiming, uid, battleId, static_cast<double>(s % (1 << 20)) * kSeqScale, 45.0}));
    // The next tick is set from the last due time, not from now, so delays do not add up. A tick
    // due at 100 ms but run at 107 is followed by one at 200, not 207.
    aimTimer.expires_at(aimTimer.expiry() + std::chrono::milliseconds(options->aimIntervalMs));
    aimTimer.async_wait([this](const boost::system::error_code& e) { OnAimTick(e); });
  }

 public:
  // Shared by all clients; main must set it before the first one runs.
  static inline const Options* options = nullptr;

 private:
  Shard& shard;
  tcp::endpoint endpoint;
  tcp::socket socket;
  std::unique_ptr<websocket::stream<tcp::socket>> ws;  // once upgraded
  boost::beast::flat_buffer frame;
  std::deque<std::string> frames;
  asio::steady_timer aimTimer;
  std::array<char, 4096> chunk{};
  std::string buffer, pending, writing;
  std::string uid;
  std::int64_t battleId = 0;
  // Atomic because the side matched second writes it from its own shard's thread while this client
  // may be reading it.
  std::atomic<Client*> opponent{nullptr};  // set by whichever side is matched second
  int aimsThisTurn = 0;
  std::uint64_t seq = 0;
};

// One link of a connect chain: takes the shard's next client and calls itself again when that one
// is connected. main starts several chains a shard, and as many connections are under way at a
// time. A chain ends when no client is left.
void ConnectNext(Shard& shard) {
  if (shard.nextToConnect >= shard.clients.size()) return;
  Client& c = *shard.clients[shard.nextToConnect++];
  c.Connect([&shard] { ConnectNext(shard); });
}

// ---- the server process ----

struct ProcTimes {
  // Total since the process started; main subtracts two readings to get the use within its window.
  double cpuSeconds = 0;
  double rssMb = 0, peakMb = 0;
};

// Reads Linux's /proc. A process that cannot be read gives zeros rather than an error.
ProcTimes ReadProc(int pid) {
  ProcTimes t;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The command name stands in parentheses and may itself contain spaces or a ")", so the fields
  // are split from the last one on.
  auto close = text.rfind(')');
  if (close != std::string::npos) {
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    // Fields after the command: state is the first; utime and stime are the 12th and 13th.
    if (fields.size() > 13)
      t.cpuSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives these figures in kB.
    if (line.rfind("VmRSS:", 0) == 0) t.rssMb = std::stod(line.substr(6)) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) t.peakMb = std::stod(line.substr(6)) / 1024.0;
  }
  return t;
}

// Owns the process and its folder. The destructor waits for the exit before it deletes the folder
// the server's database is in. main declares it ahead of the shards, so on return the clients'
// sockets are closed before the server is told to stop.
struct SpawnedServer {
  pid_t pid = -1;
  int port = 0, httpPort = 0;
  std::string dir;
  ~SpawnedServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
};

// On failure returns false and leaves what was already made in `server`, whose destructor then
// stops the process and removes the folder.
bool Spawn(const Options& options, SpawnedServer& server) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quivra-load-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return false;
  server.dir = tmpl;
  // The caps that protect the server from one address would stop a load test from one machine.
  pr::Json config = {{"logLevel", "warn"},
                     {"threads", options.serverThreads},
                     {"game",
                      {{"maxConnectionsPerAddress", 1000000},
                       {"newIdentitiesPerMinute", 100000000},
                       {"maxConnections", 1000000},
                       {"matchWaitMs", 3600000},
                       {"readyTimeoutMs", 3600000},
                       {"loginTimeoutMs", 3600000}}},
                     // WebSocket clients arrive through the web side, which has a cap of its own.
                     {"http", {{"maxConnectionsPerAddress", 1000000}}}};
  std::string configPath = server.dir + "/load.json";
  std::ofstream(configPath) << config.dump(2);
  std::vector<std::string> args = {options.serverBinary, "--config", configPath, "--tcp-port", "0",
                                   "--http-port", "0", "--admin-port", "0", "--db", "sqlite:" + server.dir + "/quivra.db"};
  // These pointers refer into the strings of `args`, which must not change or go away before the
  // exec. Building them before the fork leaves the child little to do.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string log = server.dir + "/server.log";
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the server; the copy that dup2 makes on
  // standard output does not inherit the flag and stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  server.pid = ::fork();
  if (server.pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(fds[1], STDOUT_FILENO);
    int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string line;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  // Collects output until a whole line is there, in waits of a second, for 30 s at most. End of
  // file means the server exited, and ends the wait early.
  while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char chunk[256];
    ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    line.append(chunk, static_cast<std::size_t>(n));
  }
  // The pipe stays open: the server may still write to its standard output.
  auto at = line.find("tcp=");
  if (at == std::string::npos) return false;
  // The server was started with port 0 and reports what it got: from "tcp=41873 " the offset skips
  // "tcp=" and atoi stops at the blank, giving 41873.
  server.port = std::atoi(line.c_str() + at + 4);
  if (auto http = line.find("http="); http != std::string::npos) server.httpPort = std::atoi(line.c_str() + http + 5);
  return server.port > 0;
}

// Linux shares the CPU between sessions (autogroups) before it weighs nice values,
// so a priority set within a shell's session changes nothing against other
// sessions' builds. The measurement runs in a session of its own, with the
// session's nice set: a child does the work, the parent waits and passes on
// its exit status and an interrupt.
pid_t gWorker = -1;

void ForwardStop(int signal) {
  // The check matters, since kill with -1 would signal every process this user may signal.
  if (gWorker > 0) ::kill(gWorker, signal);
}

/// True in the process that goes on measuring; false when it is the parent and
/// `status` is set.
bool RunInOwnSession(int nice, int& status) {
  // A session's leader already has a session to itself and needs no child. Otherwise the fork is
  // required, because setsid fails in a process group's leader, which a fresh child never is.
  if (::getsid(0) != ::getpid()) {
    gWorker = ::fork();
    if (gWorker < 0) return true;  // measure here, at whatever share the session gets
    if (gWorker > 0) {
      ::signal(SIGINT, ForwardStop);
      ::signal(SIGTERM, ForwardStop);
      int wstatus = 0;
      // A signal passed on to the worker may interrupt this wait; the parent must resume it to get
      // the worker's status.
      while (::waitpid(gWorker, &wstatus, 0) < 0 && errno == EINTR) {
      }
      // A worker ended by a signal has no exit status and is reported as 1.
      status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1;
      return false;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setsid();
  }
  std::ofstream group("/proc/self/autogroup");
  // The flush makes the write happen here, so that a refusal by the kernel shows in the stream's
  // state for the check below.
  group << nice << std::flush;
  if (!group) std::cerr << "quivra-load: cannot set the session's priority (no autogroup scheduling here?)\n";
  return true;
}

/// The machine's one-minute load average, to read a figure against.
double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// Each client holds a socket, and thousands of them exceed a common soft limit of 1024. Raising
// the soft limit to the hard one needs no privilege, and a server spawned later inherits it.
void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The whole text must be a number: "12x", an empty text and a value too large for int all fail.
// "-5" passes, so callers check the range themselves.
bool ParseInt(const char* text, int& out) {
  std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

constexpr const char* kUsage =
    "usage: quivra-load (--server PATH | --port N [--host H] [--pid P]) [--clients N] [--seconds N]\n"
    "                   [--threads N] [--aims-per-turn N] [--connect-parallel N] [--server-threads N]\n"
    "                   [--nice N] [--websocket SHARE] [--http-port N] [--ports A,B,...] [--cross] [--burst]\n"
    "                   [--budget-ms MS]\n"
    "  --server PATH   start this quivra-server (caps lifted, a temporary database) and measure it\n"
    "  --port N        use a server already listening on --host (127.0.0.1) and port N;\n"
    "                  --pid names its process for the CPU and memory figures\n"
    "  --clients N     connected clients, two a duel (10000)\n"
    "  --seconds N     measured time once every client is in a duel (60)\n"
    "  --ports A,B,..  instances of one cluster on --host, the clients spread over them in turn\n"
    "  --cross         with --ports: every client logs in, then the duels are asked for one pair at a\n"
    "                  time, the two sides on different instances, so the shared queue can pair them\n"
    "                  only with each other; prints how many duels crossed\n"
    "  --budget-ms MS  the relay's p99 budget (10)\n"
    "  --burst         every client logs in, then all ask for a duel at once; prints pairs made a second\n"
    "  --websocket F   this share (0-1) of the clients play through the WebSocket gateway (0);\n"
    "                  with --port, --http-port names the server's HTTP port\n"
    "  --nice N        scheduling priority of this program and the server it starts, both run in a\n"
    "                  session of their own with that priority (negative needs root): on a machine\n"
    "                  shared with other work, it stands in for a machine of its own\n";

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // An option that lacks its value matches no branch below and ends in the usage text with
    // status 2.
    bool hasValue = i + 1 < argc;
    bool ok = true;
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--server" && hasValue) {
      options.serverBinary = argv[++i];
    } else if (arg == "--host" && hasValue) {
      options.host = argv[++i];
    } else if (arg == "--port" && hasValue) {
      ok = ParseInt(argv[++i], options.port);
    } else if (arg == "--ports" && hasValue) {
      std::stringstream list(argv[++i]);
      for (std::string item; ok && std::getline(list, item, ',');) {
        int port = 0;
        ok = ParseInt(item.c_str(), port) && port > 0 && port < 65536;
        options.ports.push_back(port);
      }
      // Setting the port too lets --ports stand in for --port in the check after the loop.
      if (ok && !options.ports.empty()) options.port = options.ports.front();
    } else if (arg == "--budget-ms" && hasValue) {
      char* end = nullptr;
      options.budgetMs = std::strtod(argv[++i], &end);
      ok = *end == 0 && options.budgetMs > 0;
    } else if (arg == "--cross") {
      options.cross = true;
    } else if (arg == "--burst") {
      options.burst = true;
    } else if (arg == "--http-port" && hasValue) {
      ok = ParseInt(argv[++i], options.httpPort);
    } else if (arg == "--websocket" && hasValue) {
      char* end = nullptr;
      options.websocketShare = std::strtod(argv[++i], &end);
      ok = *end == 0 && options.websocketShare >= 0 && options.websocketShare <= 1;
    } else if (arg == "--pid" && hasValue) {
      ok = ParseInt(argv[++i], options.pid);
    } else if (arg == "--clients" && hasValue) {
      ok = ParseInt(argv[++i], options.clients) && options.clients >= 2;
    } else if (arg == "--seconds" && hasValue) {
      ok = ParseInt(argv[++i], options.seconds) && options.seconds > 0;
    } else if (arg == "--threads" && hasValue) {
      ok = ParseInt(argv[++i], options.threads) && options.threads > 0;
    } else if (arg == "--aims-per-turn" && hasValue) {
      ok = ParseInt(argv[++i], options.aimsPerTurn) && options.aimsPerTurn > 0;
    } else if (arg == "--nice" && hasValue) {
      ok = ParseInt(argv[++i], options.nice);
    } else if (arg == "--server-threads" && hasValue) {
      ok = ParseInt(argv[++i], options.serverThreads) && options.serverThreads > 0;
    } else if (arg == "--connect-parallel" && hasValue) {
      ok = ParseInt(argv[++i], options.connectParallel) && options.connectParallel > 0;
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (options.serverBinary.empty() && options.port == 0) {
    std::cerr << kUsage;
    return 2;
  }
  if (options.cross && (options.ports.size() < 2 || !options.serverBinary.empty() || options.burst)) {
    std::cerr << "quivra-load: --cross needs two or more --ports, and neither --server nor --burst\n";
    return 2;
  }
  // A duel takes two, so an odd count loses one client: 10001 becomes 10000. The parser's minimum
  // of 2 keeps this from reaching zero.
  options.clients -= options.clients % 2;
  Client::options = &options;
  RaiseFileLimit();
  // Before any thread or the server exists, so all of them inherit it.
  if (options.nice != 0) {
    int status = 0;
    // The parent ends here with the worker's status; the rest of main runs in the worker.
    if (!RunInOwnSession(options.nice, status)) return status;
    if (setpriority(PRIO_PROCESS, 0, options.nice) != 0)
      std::cerr << "quivra-load: cannot set the priority to " << options.nice << "\n";
  }
  ::signal(SIGPIPE, SIG_IGN);

  SpawnedServer spawned;
  if (!options.serverBinary.empty()) {
    if (!Spawn(options, spawned)) {
      std::cerr << "quivra-load: the server did not start\n";
      return 1;
    }
    options.port = spawned.port;
    options.httpPort = spawned.httpPort;
    options.pid = spawned.pid;
  }
  if (options.websocketShare > 0 && options.httpPort == 0) {
    std::cerr << "quivra-load: --websocket needs the server's HTTP port\n";
    return 2;
  }
  // From here the list has at least one entry, which the modulo below relies on.
  if (options.ports.empty()) options.ports.push_back(options.port);
  auto address = asio::ip::make_address(options.host);
  tcp::endpoint webEndpoint(address, static_cast<std::uint16_t>(options.httpPort));

  std::vector<std::unique_ptr<Shard>> shards;
  for (int t = 0; t < options.threads; ++t) shards.push_back(std::make_unique<Shard>());
  for (int i = 0; i < options.clients; ++i) {
    // Clients are dealt out in turn: with 4 threads client 10 becomes entry 2 of shard 2. The
    // `client` lambda below depends on exactly this layout.
    Shard& shard = *shards[i % options.threads];
    // Spread evenly, so first-come pairing mixes the transports in every way.
    bool web = std::floor((i + 1) * options.websocketShare) > std::floor(i * options.websocketShare);
    // Neighbours in the order of requests sit on different instances.
    tcp::endpoint endpoint(address, static_cast<std::uint16_t>(options.ports[i % options.ports.size()]));
    // With a share of 0.25 the floor steps up at i = 3, 7 and 11, so every fourth client uses the
    // gateway. Those clients all go to the one HTTP port, whatever --ports says.
    shard.clients.push_back(std::make_unique<Client>(shard, web ? webEndpoint : endpoint, web));
  }
  for (auto& shard : shards) {
    // Space is set aside now so that a growing vector does not stall a shard's thread while it
    // measures. The defaults give 10000 * 10 * 60 / 4 / 3 = 500000 samples a cell.
    for (auto& row : shard->latenciesMs)
      for (auto& cell : row)
        cell.reserve(static_cast<std::size_t>(options.clients) * 10 * options.seconds / options.threads / 3);
    // 256 over 4 threads makes 64 chains a shard. The minimum of 1 matters when there are more
    // threads than connections allowed, where the division gives 0 and nobody would connect.
    int parallel = std::max(1, options.connectParallel / options.threads);
    for (int k = 0; k < parallel; ++k) asio::post(shard->io, [s = shard.get()] { ConnectNext(*s); });
  }
  std::vector<std::thread> threads;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (auto& shard : shards) {
    // Keeps run() from returning while a loop has nothing pending, so the threads end at stop()
    // below.
    guards.push_back(asio::make_work_guard(shard->io));
    threads.emplace_back([s = shard.get()] { s->io.run(); });
  }

  auto start = Clock::now();
  auto client = [&](int i) -> Client& { return *shards[i % options.threads]->clients[i / options.threads]; };
  // Stays 0 unless the requests are held back, and then keeps the matching line out of the report.
  std::int64_t firstRequestNs = 0;
  if (options.cross || options.burst) {
    while (gLoggedIn < options.clients && Clock::now() - start < std::chrono::minutes(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    firstRequestNs = Now();
    if (options.burst)
      for (int i = 0; i < options.clients; ++i) client(i).RequestBattleLater();
    // With only two players waiting at a time the queue cannot pair either with anyone else.
    for (int i = 0; options.cross && i < options.clients && gLoggedIn == options.clients; i += 2) {
      // Clients i and i + 1 take neighbouring entries of the port list and so ask at different
      // instances. The next pair waits until both are matched; a pair still unmatched after 10 s
      // ends the loop, and the shortfall is reported below.
      client(i).RequestBattleLater();
      client(i + 1).RequestBattleLater();
      auto deadline = Clock::now() + std::chrono::seconds(10);
      while (gMatched < i + 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(20));
      if (gMatched < i + 2) break;
    }
  }
  while (gMatched < options.clients) {
    // Counted from the start of connecting, so time spent waiting for logins is included. When it
    // runs out, the clients that did match are still measured, but the exit status will be 1.
    if (Clock::now() - start > std::chrono::minutes(3)) {
      std::cerr << "quivra-load: only " << gMatched << " of " << options.clients << " clients matched\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double rampSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  double matchSeconds = (gLastMatchNs - firstRequestNs) / 1e9;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // every duel past ready and into its rounds

  ProcTimes before = options.pid ? ReadProc(options.pid) : ProcTimes{};
  rusage selfBefore{};
  getrusage(RUSAGE_SELF, &selfBefore);
  double loadBefore = LoadAverage();
  auto windowStart = Clock::now();
  gRecording = true;
  std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
  gRecording = false;
  double window = std::chrono::duration<double>(Clock::now() - windowStart).count();
  double loadAfter = LoadAverage();
  ProcTimes after = options.pid ? ReadProc(options.pid) : ProcTimes{};
  rusage selfAfter{};
  getrusage(RUSAGE_SELF, &selfAfter);

  // Stop aiming, then give the last relays time to arrive before counting losses.
  gStopAiming = true;
  // Starts at -1 so that at least one wait takes place. The loop ends when 200 ms pass without a
  // new aim, or after 50 rounds, 10 s.
  std::int64_t lastReceived = -1;
  for (int i = 0; i < 50 && gAimsReceived != lastReceived; ++i) {
    lastReceived = gAimsReceived;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // The latency vectors have no lock, so they are read only after the threads are joined.
  for (auto& shard : shards) shard->io.stop();
  for (auto& t : threads) t.join();

  std::vector<float> all;
  std::array<std::array<std::vector<float>, 2>, 2> byPath;
  for (auto& shard : shards)
    for (int from = 0; from < 2; ++from)
      for (int to = 0; to < 2; ++to) {
        auto& cell = shard->latenciesMs[from][to];
        all.insert(all.end(), cell.begin(), cell.end());
        byPath[from][to].insert(byPath[from][to].end(), cell.begin(), cell.end());
      }
  std::sort(all.begin(), all.end());
  // Expects sorted values and takes the one at index q * n, rounded down: the median of 5 values
  // is at index 2. The cap keeps q = 1 inside the vector, and no values give 0.
  auto percentile = [](const std::vector<float>& v, double q) {
    return v.empty() ? 0.0 : static_cast<double>(v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]);
  };
  auto pct = [&](double q) { return percentile(all, q); };
  auto seconds = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
  double selfCpu = seconds(selfAfter.ru_utime) + seconds(selfAfter.ru_stime) - seconds(selfBefore.ru_utime) -
                   seconds(selfBefore.ru_stime);
  // Covers the whole run, the ramp-up included, which is why the wait above lets aims in flight
  // arrive first.
  std::int64_t lost = gAimsSent - gAimsReceived;

  std::printf("clients %d in %d duels, all matched after %.1f s; measured %.1f s; nice %d; machine load %.1f-%.1f"
              " on %u cores\n",
              options.clients, options.clients / 2, rampSeconds, window, getpriority(PRIO_PROCESS, 0), std::min(loadBefore, loadAfter),
              std::max(loadBefore, loadAfter), std::thread::hardware_concurrency());
  if (options.ports.size() > 1)
    std::printf("duels across instances: %lld of %lld\n", static_cast<long long>(gCrossed.load()),
                static_cast<long long>(gMatched.load() / 2));
  if (firstRequestNs > 0)
    std::printf("matching: %lld pairs in %.3f s from the first request to the last match, %.0f pairs a second\n",
                static_cast<long long>(gMatched.load() / 2), matchSeconds, gMatched.load() / 2 / matchSeconds);
  std::printf("aims sent %lld, relayed %lld, lost %lld; shots sent %lld, relayed %lld\n",
              static_cast<long long>(gAimsSent.load()), static_cast<long long>(gAimsReceived.load()),
              static_cast<long long>(lost), static_cast<long long>(gShotsSent.load()),
              static_cast<long long>(gShotsReceived.load()));
  std::printf("relay latency over %zu aims (%.0f a second): p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms"
              " (budget p99 %.1f ms)\n",
              all.size(), all.size() / window, pct(0.5), pct(0.99), pct(0.999), all.empty() ? 0.0 : all.back(),
              options.budgetMs);
  if (options.websocketShare > 0) {
    const char* names[] = {"TCP", "WebSocket"};
    for (int from = 0; from < 2; ++from)
      for (int to = 0; to < 2; ++to) {
        auto& v = byPath[from][to];
        // Each cell joins samples from several shards, so it needs a sort of its own before
        // percentile.
        std::sort(v.begin(), v.end());
        std::printf("  %s -> %s: %zu aims, p50 %.3f ms, p99 %.3f ms\n", names[from], names[to], v.size(),
                    percentile(v, 0.5), percentile(v, 0.99));
      }
  }
  std::printf("unexpected: %lld battle ends, %lld refused matches, %lld disconnects, %lld connect retries\n",
              static_cast<long long>(gEnded.load()), static_cast<long long>(gUnmatched.load()),
              static_cast<long long>(gDisconnected.load()), static_cast<long long>(gConnectRetries.load()));
  if (options.pid)
    std::printf("server: cpu %.1f%% of one core, resident %.1f MB (peak %.1f MB)\n",
                100.0 * (after.cpuSeconds - before.cpuSeconds) / window, after.rssMb, after.peakMb);
  std::printf("load program: cpu %.1f%% of one core\n", 100.0 * selfCpu / window);
  // Puts the report out before the destructors run, since SpawnedServer's may wait for the server
  // to exit.
  std::fflush(stdout);
  // Success takes no lost aims, a p99 within the budget and all clients matched; with --cross
  // every duel must join two instances as well, 5000 of them for 10000 clients. The counts printed
  // as unexpected do not enter directly.
  bool ok = lost == 0 && pct(0.99) <= options.budgetMs && gMatched >= options.clients &&
            (!options.cross || gCrossed == options.clients / 2);
  return ok ? 0 : 1;
}
