#pragma once
// What the server's harnesses share: the io_context and the storage jobs run on the
// harness's own thread, a database every input finds as the server would show it to that
// input alone (a copy of one made at start, holding a few known players an input can log
// in as), loopback clients, and Settle(), which runs the server until everything an input
// caused has happened — so an input does the same each time.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/log.h"
#include "server/storage/sqlite_storage.h"
#include "server/storage/storage_worker.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace qv::fuzz {

/// The players every input's database holds; the seeds log in as them.
inline constexpr const char* kPlayers[] = {"fuzz-player-a", "fuzz-player-b", "fuzz-player-c"};

// Passes every call on and notes the ones that write: a database nothing wrote to is
// still the template, and opening a copy costs more than most inputs.
class WatchedStorage final : public server::Storage {
 public:
  explicit WatchedStorage(server::Storage& inner) : inner(inner) {}
  bool written = false;

  void Migrate() override { inner.Migrate(); }
  server::Identity CreateIdentity(const std::string& uid) override {
    written = true;
    return inner.CreateIdentity(uid);
  }
  std::optional<server::Identity> FindIdentity(const std::string& uid) override {
    return inner.FindIdentity(uid);
  }
  server::RenameResult Rename(const std::string& uid, const std::string& nickname) override {
    written = true;
    return inner.Rename(uid, nickname);
  }
  std::int64_t PostBestScore(const std::string& uid, std::int64_t score) override {
    written = true;
    return inner.PostBestScore(uid, score);
  }
  std::vector<server::ScoreEntry> ScoreRanking(int n) override { return inner.ScoreRanking(n); }
  std::optional<server::ScoreEntry> ScoreRankOf(const std::string& uid) override {
    return inner.ScoreRankOf(uid);
  }
  bool RecordDuel(const server::DuelRecord& record) override {
    written = true;
    return inner.RecordDuel(record);
  }
  std::vector<server::PkEntry> PkRanking(int n) override { return inner.PkRanking(n); }
  std::optional<server::PkEntry> PkRankOf(const std::string& uid) override {
    return inner.PkRankOf(uid);
  }
  bool HasShared(std::int64_t userId, int shareType, std::int64_t day) override {
    return inner.HasShared(userId, shareType, day);
  }
  bool RecordShare(std::int64_t userId, int shareType, std::int64_t day) override {
    written = true;
    return inner.RecordShare(userId, shareType, day);
  }
  std::vector<std::string> FindIdentityKeys(const std::string& nicknameOrTag) override {
    return inner.FindIdentityKeys(nicknameOrTag);
  }
  std::optional<server::IdentityFigures> Figures(const std::string& uidHash) override {
    return inner.Figures(uidHash);
  }
  void ForEachIdentity(const std::function<void(const server::IdentityFigures&)>& visit) override {
    inner.ForEachIdentity(visit);
  }
  server::StorageStats Stats() override { return inner.Stats(); }
  bool Ban(const std::string& uidHash, const std::string& reason) override {
    written = true;
    return inner.Ban(uidHash, reason);
  }
  bool Unban(const std::string& uidHash) override {
    written = true;
    return inner.Unban(uidHash);
  }
  server::RenameResult OperatorRename(const std::string& uidHash,
                                      const std::string& nickname) override {
    written = true;
    return inner.OperatorRename(uidHash, nickname);
  }
  void ResetScores(const std::string& uidHash) override {
    written = true;
    inner.ResetScores(uidHash);
  }
  bool IsBanned(const std::string& uid) override { return inner.IsBanned(uid); }
  std::vector<std::string> BannedKeys() override { return inner.BannedKeys(); }

 private:
  server::Storage& inner;
};

class ServerRig {
 public:
  /// `seed` adds what the harness wants in every input's database (scores, duels). The
  /// database is renewed after `writesPerCopy` inputs that wrote to it: 1 unless what an
  /// input writes can never change what a later one sees.
  explicit ServerRig(const char* name, void (*seed)(server::Storage&) = nullptr,
                     int writesPerCopy = 1)
      : dir(ScratchDir(name)),
        templateDb(dir / "template.db"),
        inputDb(dir / "input.db"),
        writesPerCopy(writesPerCopy) {
    server::Log::SetMinLevel(server::LogLevel::Error);
    server::Log::SetSink([](const server::LogRecord&) {});
    {
      server::SqliteStorage storage(templateDb.string());
      storage.Migrate();
      for (const char* uid : kPlayers) storage.CreateIdentity(uid);
      if (seed) seed(storage);
    }  // closing checkpoints the log: the template is one file
    OpenCopy();
  }

  boost::asio::io_context io;

  /// A storage worker over the database, until EndStorage.
  server::StorageWorker& FreshStorage() {
    auto storage = std::make_unique<WatchedStorage>(*database);
    watched = storage.get();
    worker = std::make_unique<server::StorageWorker>(std::move(storage),
                                                     server::StorageWorker::Jobs::Inline);
    return *worker;
  }

  /// Ends the input's storage. The database is replaced here, not when the next input
  /// starts, so each input frees about what it allocated (else libFuzzer searches it for
  /// a leak).
  void EndStorage() {
    if (watched->written) ++writes;
    worker.reset();
    watched = nullptr;
    if (writes >= writesPerCopy) OpenCopy();
  }

  /// Runs ready handlers until none is left. Storage jobs run inline, so then all that
  /// was sent has been handled, stored and answered.
  void Settle() {
    while (io.poll() > 0) {
    }
  }

 private:
  // Keeps the io_context from stopping between inputs, when no socket is open.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> busy =
      boost::asio::make_work_guard(io);
  std::filesystem::path dir;
  std::filesystem::path templateDb;
  std::filesystem::path inputDb;
  void OpenCopy() {
    writes = 0;
    database.reset();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(inputDb.string() + suffix, ec);
    std::filesystem::copy_file(templateDb, inputDb, ec);
    if (ec) __builtin_trap();
    database = std::make_unique<server::SqliteStorage>(inputDb.string());
    database->Migrate();
  }

  const int writesPerCopy;
  int writes = 0;
  std::unique_ptr<server::SqliteStorage> database;  // kept while no input writes to it
  WatchedStorage* watched = nullptr;                // the worker's
  std::unique_ptr<server::StorageWorker> worker;
};

/// A loopback client: blocking writes, reads of whatever has arrived.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Loopback ports run out now and then on a machine where load tests hold thousands of
    // connections: wait for one rather than report the server.
    for (int attempt = 0; attempt < 500; ++attempt) {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd >= 0 && Connect(addr)) break;
      int why = errno;
      if (fd >= 0) ::close(fd);
      fd = -1;
      if (why != EADDRNOTAVAIL && why != EAGAIN && why != ENOBUFS) break;
      ::usleep(10000);
    }
    if (fd < 0) {
      std::fprintf(stderr, "fuzz harness: cannot connect to the server: %s\n", std::strerror(errno));
      std::abort();
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// False once the server has closed its side (the rest is not sent).
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(std::size_t(n));
    }
    return true;
  }
  /// Ends what this client sends; the server reads the end of stream.
  void EndSending() { ::shutdown(fd, SHUT_WR); }
  /// Drops the connection with a reset: no port of either side is held in TIME_WAIT
  /// afterwards, which thousands of inputs a second would otherwise use up.
  void Reset() {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    fd = -1;
  }

  /// Appends what has arrived to `into`; false once the server has closed (or reset).
  bool Receive(std::string& into) {
    char buffer[16384];
    for (;;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        into.append(buffer, std::size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }

 private:
  // libFuzzer's timers interrupt system calls: an interrupted connect goes on in the
  // background, and its outcome is read once the socket is writable.
  bool Connect(const sockaddr_in& addr) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINTR) return false;
    pollfd ready{fd, POLLOUT, 0};
    while (::poll(&ready, 1, -1) < 0)
      if (errno != EINTR) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    errno = error;
    return error == 0;
  }

  int fd = -1;
};

}  // namespace qv::fuzz
