#pragma once
// Plain line clients against a real quivra-server on an ephemeral port, with
// short configured timings so duels run in seconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/messages.h"
#include "server/storage/storage.h"
#include "tests/support/server_process.h"

namespace qv::server::test {

namespace pr = qv::protocol;
using namespace std::chrono_literals;
using Json = pr::Json;

/// A blocking line client; every read waits on a generous deadline. The
/// transport calls are virtual so a WebSocket client (ws_test_support.h) can
/// take its place in the same duels.
class LineClient {
 public:
  explicit LineClient(std::uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      fd = -1;
    }
    int one = 1;
    if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  virtual ~LineClient() { LineClient::Close(); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  virtual bool Connected() const { return fd >= 0; }
  virtual void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  /// Writes the bytes as they are; false when the server has gone.
  bool SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  /// One message as the transport frames it.
  virtual bool SendText(const std::string& message) { return SendRaw(message + "\n"); }
  bool Send(const Json& message) { return SendText(pr::Encode(message)); }
  template <class Message>
  bool Send(const Message& message) {
    return Send(pr::ToJson(message));
  }

  /// The next line without its LF; nullopt on time-out or when the server closed.
  virtual std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      auto lf = buffer.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer.substr(0, lf);
        buffer.erase(0, lf + 1);
        received += line + '\n';
        return line;
      }
      if (!Fill(deadline)) return std::nullopt;
    }
  }

  /// The next message, parsed.
  std::optional<Json> Read(std::chrono::milliseconds timeout = 10s) {
    auto line = ReadLine(timeout);
    if (!line) return std::nullopt;
    return pr::ParseMessage(*line);
  }

  /// The next message with this msgId, skipping others (round timers, say).
  std::optional<Json> ReadUntil(pr::MsgId id, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto msg = Read(left);
      if (!msg) return std::nullopt;
      if (pr::MsgIdOf(*msg) == id) return msg;
    }
  }

  /// The next message that is not a round timer.
  std::optional<Json> ReadSkippingTimers(std::chrono::milliseconds timeout = 10s) {
    while (auto msg = Read(timeout))
      if (pr::MsgIdOf(*msg) != pr::MsgId::RoundTimer) return msg;
    return std::nullopt;
  }

  /// Everything the server writes until it closes the connection (or the deadline passes).
  std::string ReadAll(std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Fill(deadline)) {
    }
    return std::exchange(buffer, {});
  }

  /// True once the server has closed the connection (within the deadline).
  virtual bool WaitClosed(std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      buffer.clear();
      if (!Fill(deadline)) return closed;
    }
  }

  /// Logs in with `uid` (empty: asks for a new identity first); the identity the server settled on.
  pr::LoginReply Login(const std::string& uid = {}) {
    std::string id = uid;
    if (id.empty()) {
      Send(pr::IdRequest{});
      auto reply = ReadUntil(pr::MsgId::RequestId);
      if (!reply) return {};
      id = pr::ParseIdReply(*reply)->uid;
    }
    Send(pr::LoginRequest{id});
    auto reply = ReadUntil(pr::MsgId::Login);
    if (!reply) return {};
    auto login = pr::ParseLoginReply(*reply);
    self = login ? *login : pr::LoginReply{};
    return self;
  }

  const std::string& Uid() const { return self.uid; }
  pr::LoginReply self;
  /// Every line read so far, LF-terminated.
  std::string received;

 protected:
  LineClient() = default;

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline) {
    if (fd < 0) return false;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char chunk[65536];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closed = true;
        return false;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  }

  int fd = -1;
  bool closed = false;
  std::string buffer;
};

/// Short timings for tests; `extra` members override or add game settings, `top` members
/// top-level ones (the "storage" section, say).
inline std::string WriteTestConfig(const std::string& dir, const Json& extra = Json::object(),
                                   const Json& top = Json::object()) {
  // Tests post scores at once, not at the end of a run: the endless bound is lifted
  // unless a test sets it.
  Json game = {{"matchWaitMs", 1500},   {"readyTimeoutMs", 1500}, {"roundSeconds", 2},
               {"shotLandingMs", 200},  {"lateShotGraceMs", 600}, {"resultGraceMs", 1000},
               {"loginTimeoutMs", 1500}, {"endlessMaxScorePerKill", 1 << 30}, {"rejoinSeconds", 0}};
  for (const auto& [k, v] : extra.items()) game[k] = v;
  Json root = {{"logLevel", "debug"}, {"game", game}};
  for (const auto& [k, v] : top.items()) root[k] = v;
  std::string path = dir + "/test-config.json";
  std::ofstream(path) << root.dump(2);
  return path;
}

/// A server of its own for each test.
class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(); }

  void StartServer(const Json& extra = Json::object(), const std::string& dataDir = {},
                   std::pair<rlim_t, rlim_t> descriptors = {}, const Json& top = Json::object(),
                   std::vector<std::string> args = {}) {
    server.reset();
    std::string dir = dataDir.empty() ? ::testing::TempDir() : dataDir;
    if (configDir.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "quivra-tcp-test-XXXXXX").string();
      configDir = ::mkdtemp(tmpl.data()) ? tmpl : dir;
    }
    qv::testing::ServerProcess::Options options;
    options.binary = QV_BINARY_DIR "/quivra-server";
    options.extraArgs = {"--config", WriteTestConfig(configDir, extra, top)};
    options.extraArgs.insert(options.extraArgs.end(), args.begin(), args.end());
    options.dataDir = dataDir;
    options.softDescriptors = descriptors.first;
    options.hardDescriptors = descriptors.second;
    server = std::make_unique<qv::testing::ServerProcess>(options);
    ASSERT_TRUE(server->Started()) << server->Error();
  }

  void TearDown() override {
    server.reset();
    if (!configDir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(configDir, ec);
    }
  }

  std::unique_ptr<LineClient> Client() { return std::make_unique<LineClient>(server->tcpPort()); }
  std::unique_ptr<LineClient> LoggedIn(const std::string& uid = {}) {
    auto c = Client();
    EXPECT_TRUE(c->Connected());
    EXPECT_FALSE(c->Login(uid).uid.empty());
    return c;
  }

  /// Stops the server (every queued write lands) and opens its database.
  std::unique_ptr<Storage> StopAndOpenStorage() {
    std::string db = server->dbPath();
    EXPECT_TRUE(server->Stop());
    return OpenStorage("sqlite:" + db);
  }

  std::unique_ptr<qv::testing::ServerProcess> server;
  std::string configDir;
};

inline pr::BattleRequest Request(const std::string& uid, double lx = -12, double ly = 1, double rx = 12,
                                 double ry = -1) {
  return pr::BattleRequest{uid, 2, 3, lx, ly, rx, ry};
}

/// Two logged-in clients matched into one battle and past ready; a's turn comes first.
struct Duel {
  std::unique_ptr<LineClient> a, b;  // a left, b right
  std::int64_t battleId = 0;
  // How each side was named to the other in the match reply.
  std::string aliasOfA, aliasOfB;

  /// Whose turn a round start names, as `to` is told it.
  std::string NameOf(const LineClient& of, const LineClient& to) const {
    if (&of == &to) return of.Uid();
    return &of == a.get() ? aliasOfA : aliasOfB;
  }

  bool Ready() {
    a->Send(pr::ReadyRequest{a->Uid(), battleId});
    b->Send(pr::ReadyRequest{b->Uid(), battleId});
    for (auto* c : {a.get(), b.get()}) {
      if (!c->ReadUntil(pr::MsgId::BattleReady)) return false;
      auto round = c->ReadUntil(pr::MsgId::RoundStart);
      if (!round || pr::ParseRoundStart(*round)->uid != NameOf(*a, *c)) return false;
    }
    return true;
  }
  void Aim(LineClient& c, double rate, double angle, pr::MsgId id = pr::MsgId::Aiming) {
    c.Send(pr::AimRequest{id, c.Uid(), battleId, rate, angle});
  }
  /// `c` shoots in its own round: a in the first, b in the second once a's shot has
  /// landed. True once the other side has the shot.
  bool Shoot(LineClient& c) {
    if (&c == b.get()) {
      if (!Shoot(*a)) return false;
      while (true) {
        auto round = b->ReadUntil(pr::MsgId::RoundStart);
        if (!round) return false;
        if (pr::ParseRoundStart(*round)->uid == b->Uid()) break;
      }
    }
    Aim(c, 0.5, 45.0, pr::MsgId::Shot);
    return (&c == a.get() ? *b : *a).ReadUntil(pr::MsgId::Shot).has_value();
  }
  /// Both report; true once both are acknowledged.
  bool Report(int aPk, int bPk) {
    a->Send(pr::PkEndRequest{a->Uid(), aPk});
    b->Send(pr::PkEndRequest{b->Uid(), bPk});
    return a->ReadUntil(pr::MsgId::PkEnd) && b->ReadUntil(pr::MsgId::PkEnd);
  }
};

/// Pours aims from a (on turn) at b, which never reads, until the server drops b for the
/// output piling up and tells a the duel ended; false if that never happens.
inline bool PourAimsUntilTheReaderIsDropped(Duel& duel) {
  for (int i = 0; i < 1000; ++i) {
    std::string burst;
    for (int k = 0; k < 500; ++k)
      burst += pr::Encode(pr::AimRequest{pr::MsgId::Aiming, duel.a->Uid(), duel.battleId, 0.5, 1.0}) + "\n";
    duel.a->SendRaw(burst);
    duel.a->Send(pr::LoginRequest{duel.a->Uid()});
    auto msg = duel.a->ReadSkippingTimers();
    if (msg && pr::MsgIdOf(*msg) == pr::MsgId::BattleEnd) return true;
  }
  return false;
}

inline Duel MatchTwo(std::unique_ptr<LineClient> a, std::unique_ptr<LineClient> b) {
  Duel duel{std::move(a), std::move(b), 0, {}, {}};
  duel.a->Send(Request(duel.a->Uid()));
  // The first to ask stands on the left: wait until it is queued by sending b's after a probe.
  duel.a->Send(pr::LoginRequest{duel.a->Uid()});
  duel.a->ReadUntil(pr::MsgId::Login);
  duel.b->Send(Request(duel.b->Uid()));
  auto match = duel.a->ReadUntil(pr::MsgId::RequestBattle);
  auto other = duel.b->ReadUntil(pr::MsgId::RequestBattle);
  if (!match || !other) return duel;
  auto seenByA = pr::ParseMatchReply(*match), seenByB = pr::ParseMatchReply(*other);
  if (!seenByA || !seenByB || seenByA->heros.size() != 2 || seenByB->heros.size() != 2) return duel;
  duel.battleId = seenByA->battleId;
  duel.aliasOfB = seenByA->heros[1].uid;
  duel.aliasOfA = seenByB->heros[0].uid;
  return duel;
}

}  // namespace qv::server::test
