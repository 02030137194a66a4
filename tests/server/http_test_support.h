/*
 * Runs the service inside the test process while the tests talk to it over TCP. StartService opens
 * the database, wraps it so that it can be made to fail, hands it to a storage worker with its own
 * thread, and then runs the service's io_context on another thread. The test thread stays free for
 * blocking requests. It shares two things with the other threads: an atomic failure flag and a
 * clock behind a mutex. TearDown takes the parts down in a fixed order, because queued storage
 * jobs still send their replies through the io_context.
 */
#pragma once
// A real HttpService on a loopback port over a temporary SQLite database, and
// small Beast clients to talk to it, for the web side's tests.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <nlohmann/json.hpp>

#include <poll.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/http/http_config.h"
#include "server/http/http_service.h"
#include "server/storage/storage.h"
#include "server/storage/storage_worker.h"

namespace qv::server::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Wraps the real SQLite storage; while `failing` is set every call throws,
// as a database that went away would.
class FlakyStorage : public Storage {
 public:
  // Owns the real storage but shares the flag with the fixture, so a test can switch failures on
  // and off after the worker has taken this object.
  FlakyStorage(std::unique_ptr<Storage> inner, std::shared_ptr<std::atomic<bool>> failing)
      : inner(std::move(inner)), failing(std::move(failing)) {}

  // The comma runs Check first. If it throws, the real storage is not touched; the other methods
  // work the same way, and the comma passes on the inner call's result.
  void Migrate() override { Check(), inner->Migrate(); }
  Identity CreateIdentity(const std::string& uid) override {
    return Check(), inner->CreateIdentity(uid);
  }
  std::optional<Identity> FindIdentity(const std::string& uid) override {
    return Check(), inner->FindIdentity(uid);
  }
  RenameResult Rename(const std::string& uid, const std::string& nickname) override {
    return Check(), inner->Rename(uid, nickname);
  }
  std::int64_t PostBestScore(const std::string& uid, std::int64_t score) override {
    return Check(), inner->PostBestScore(uid, score);
  }
  std::vector<ScoreEntry> ScoreRanking(int n) override { return Check(), inner->ScoreRanking(n); }
  std::optional<ScoreEntry> ScoreRankOf(const std::string& uid) override {
    return Check(), inner->ScoreRankOf(uid);
  }
  bool RecordDuel(const DuelRecord& record) override { return Check(), inner->RecordDuel(record); }
  std::vector<PkEntry> PkRanking(int n) override { return Check(), inner->PkRanking(n); }
  std::optional<PkEntry> PkRankOf(const std::string& uid) override {
    return Check(), inner->PkRankOf(uid);
  }
  bool HasShared(std::int64_t userId, int shareType, std::int64_t day) override {
    return Check(), inner->HasShared(userId, shareType, day);
  }
  bool RecordShare(std::int64_t userId, int shareType, std::int64_t day) override {
    return Check(), inner->RecordShare(userId, shareType, day);
  }
  std::vector<std::string> FindIdentityKeys(const std::string& nicknameOrTag) override {
    return Check(), inner->FindIdentityKeys(nicknameOrTag);
  }
  std::optional<IdentityFigures> Figures(const std::string& uidHash) override {
    return Check(), inner->Figures(uidHash);
  }
  void ForEachIdentity(const std::function<void(const IdentityFigures&)>& visit) override {
    // The flag is read once before the walk, so setting it during the walk does not stop the
    // visits.
    Check(), inner->ForEachIdentity(visit);
  }
  StorageStats Stats() override { return Check(), inner->Stats(); }
  bool Ban(const std::string& uidHash, const std::string& reason) override {
    return Check(), inner->Ban(uidHash, reason);
  }
  bool Unban(const std::string& uidHash) override { return Check(), inner->Unban(uidHash); }
  RenameResult OperatorRename(const std::string& uidHash, const std::string& nickname) override {
    return Check(), inner->OperatorRename(uidHash, nickname);
  }
  void ResetScores(const std::string& uidHash) override { Check(), inner->ResetScores(uidHash); }
  bool IsBanned(const std::string& uid) override { return Check(), inner->IsBanned(uid); }
  std::vector<std::string> BannedKeys() override { return Check(), inner->BannedKeys(); }

 private:
  // Runs on the thread of the caller while a test may be changing the flag, hence the atomic.
  void Check() {
    if (*failing) throw StorageError("database is unavailable (test)");
  }
  std::unique_ptr<Storage> inner;
  std::shared_ptr<std::atomic<bool>> failing;
};

// Holds copies of what was received, so it stays valid after its Client is gone. Status 0 means
// that no reply has been read yet.
struct Reply {
  int status = 0;
  std::string body;
  http::fields headers;
  // Text that is not JSON gives a discarded value and no exception, so a test then fails at its
  // own comparison.
  nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// One HTTP/1.1 connection that can carry several requests (keep-alive).
class Client {
 public:
  /// `from`: another loopback address to connect from (127.0.0.2), as a second client address.
  explicit Client(std::uint16_t port, const char* from = nullptr) : socket(io) {
    // Binding needs an open socket, so it is opened here by hand; port 0 lets the system pick one.
    // Without `from`, connect opens the socket itself.
    if (from) {
      socket.open(tcp::v4());
      socket.bind(tcp::endpoint(net::ip::make_address(from), 0));
    }
    socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
  }

  /// `fields` are set on the request as given.
  Reply Send(http::verb method, const std::string& target, const std::string& body = {},
             const std::string& contentType = "application/x-www-form-urlencoded",
             std::initializer_list<std::pair<http::field, std::string>> fields = {}) {
    // The number 11 is Beast's way to write HTTP/1.1, which keeps the connection open by default.
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1");
    // Set after Host, so a test can replace it. For a POST the content type comes later and wins
    // over one given in `fields`.
    for (const auto& [field, value] : fields) req.set(field, value);
    // A body passed with another method is not sent.
    if (method == http::verb::post) {
      req.set(http::field::content_type, contentType);
      req.body() = body;
    }
    // Works out Content-Length from the body, so it has to come after the body is set.
    req.prepare_payload();
    http::write(socket, req);
    http::response_parser<http::string_body> parser;
    // The limit is 16 MiB; a larger body makes the read throw.
    parser.body_limit(16 * 1024 * 1024);
    // A HEAD reply may announce 100000 bytes and send none. Without this the read would wait for
    // them.
    parser.skip(method == http::verb::head);  // the length of a body that is not sent
    // The buffer belongs to the connection: bytes read beyond this reply are kept for the next
    // Send.
    http::read(socket, buffer, parser);
    auto res = parser.release();
    Reply reply;
    reply.status = static_cast<int>(res.result_int());
    reply.body = res.body();
    // Copied by name, so headers without a Beast constant are kept too. When a header is repeated,
    // the last value replaces the earlier ones.
    for (const auto& f : res) reply.headers.set(f.name_string(), f.value());
    return reply;
  }
  Reply Get(const std::string& target) { return Send(http::verb::get, target); }
  Reply Post(const std::string& target, const std::string& form) {
    return Send(http::verb::post, target, form);
  }

  tcp::socket& Socket() { return socket; }

 private:
  net::io_context io;
  tcp::socket socket;
  beast::flat_buffer buffer;
};

// Sends raw bytes and returns everything the server writes until it closes
// the connection (or `deadline` passes: then `closed` stays false).
struct RawResult {
  std::string received;
  bool closed = false;
};
inline RawResult RawExchange(std::uint16_t port, const std::string& bytes,
                             std::chrono::seconds deadline = std::chrono::seconds(20)) {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
  beast::error_code ec;
  // An error is ignored here, because the server may close before it has taken all the bytes. The
  // loop below still collects its answer.
  net::write(socket, net::buffer(bytes), ec);
  RawResult result;
  std::string chunk(4096, '\0');
  auto end = std::chrono::steady_clock::now() + deadline;
  // A blocking read could wait past the deadline, so the loop reads without blocking and sleeps in
  // poll for at most 100 ms at a time.
  socket.non_blocking(true);
  while (std::chrono::steady_clock::now() < end) {
    std::size_t n = socket.read_some(net::buffer(chunk), ec);
    if (ec == net::error::would_block) {
      pollfd fd{socket.native_handle(), POLLIN, 0};
      ::poll(&fd, 1, 100);
      continue;
    }
    if (ec) {
      result.closed = true;  // eof or reset: the server let go
      break;
    }
    result.received.append(chunk.data(), n);
  }
  return result;
}

// True when the server closes `socket` within `deadline` (whatever it sends first is read and
// dropped).
inline bool WaitClosed(tcp::socket& socket,
                       std::chrono::seconds deadline = std::chrono::seconds(20)) {
  // The socket stays in non-blocking mode afterwards.
  socket.non_blocking(true);
  auto end = std::chrono::steady_clock::now() + deadline;
  char chunk[512];
  while (std::chrono::steady_clock::now() < end) {
    beast::error_code ec;
    socket.read_some(net::buffer(chunk), ec);
    if (ec == net::error::would_block) {
      pollfd fd{socket.native_handle(), POLLIN, 0};
      ::poll(&fd, 1, 100);
      continue;
    }
    // Any error but "nothing to read yet" counts as closed, a reset as well as a normal end.
    if (ec) return true;
  }
  return false;
}

// The service with a pinned clock, on its own io_context thread.
class HttpServiceTest : public ::testing::Test {
 protected:
  // 2026-12-24 15:59:00 UTC = 23:59 in Shanghai.
  static constexpr std::int64_t kPinnedSeconds = 1798127940;

  void SetUp() override { StartService(HttpConfig{}); }

  // Call it once per test: a second call would assign to a thread that is still running, which
  // ends the process. Address and port in `config` are overwritten.
  void StartService(HttpConfig config, StorageLimits limits = {}) {
    dir = std::filesystem::temp_directory_path() /
          ("qv_http_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    auto real = OpenStorage("sqlite:" + (dir / "quivra.db").string());
    // The tables are set up before the wrapper goes on, so the failure flag has no effect on this
    // step.
    real->Migrate();
    storage =
        std::make_unique<StorageWorker>(std::make_unique<FlakyStorage>(std::move(real), failing),
                                        StorageWorker::Jobs::OwnThread, limits);
    config.address = "127.0.0.1";
    // Port 0 lets the system choose a free one, so several test processes can run side by side.
    // The real number is known after Start.
    config.port = 0;
    service = std::make_unique<HttpService>(io, *storage, config, [this] {
      // The service may ask for the time on its own thread while a test calls SetNow.
      std::lock_guard lock(clockMutex);
      return now;
    });
    std::string error;
    ASSERT_TRUE(service->Start(error)) << error;
    port = service->Port();
    // Keeps io.run() from returning while the service has nothing to do.
    work.emplace(io.get_executor());
    thread = std::thread([this] { io.run(); });
  }

  // The io_context must still run while the storage finishes, and the service is destroyed after
  // the thread has ended, so no handler can use it afterwards. The checks let this work after a
  // start that failed halfway.
  void TearDown() override {
    if (service) service->Stop();
    storage.reset();  // runs the queued jobs, whose replies the io_context still takes
    work.reset();
    io.stop();
    if (thread.joinable()) thread.join();
    service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  void SetNow(std::chrono::system_clock::time_point t) {
    std::lock_guard lock(clockMutex);
    now = t;
  }

  // Runs a job on the storage worker and waits for it.
  template <class Job>
  auto OnStorage(Job job) {
    using Result = std::invoke_result_t<Job&, Storage&>;
    // The job must return a value. An empty optional means that it failed.
    std::promise<std::optional<Result>> done;
    auto future = done.get_future();
    storage->Submit(std::move(job), io.get_executor(),
                    [&done](std::optional<Result> r) { done.set_value(std::move(r)); });
    // The callback comes through the io_context, so waiting here on that thread would block
    // forever. Call this from the test thread.
    auto r = future.get();
    EXPECT_TRUE(r.has_value()) << "storage job failed";
    return *r;
  }

  Identity NewIdentity(const std::string& uid) {
    // Copies uid into the job, which runs on the worker's thread.
    return OnStorage([uid](Storage& s) { return s.CreateIdentity(uid); });
  }

  // Each call opens a connection of its own; use a Client directly to send several requests over
  // one.
  Reply Get(const std::string& target) { return Client(port).Get(target); }
  Reply Post(const std::string& target, const std::string& form) {
    return Client(port).Post(target, form);
  }

  net::io_context io;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  // Set it to true to make the storage calls throw, and back to false to let them through.
  std::shared_ptr<std::atomic<bool>> failing = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<StorageWorker> storage;
  std::unique_ptr<HttpService> service;
  std::thread thread;
  std::uint16_t port = 0;
  std::filesystem::path dir;
  std::mutex clockMutex;
  std::chrono::system_clock::time_point now{std::chrono::seconds(kPinnedSeconds)};
  // Shared by the fixtures in this process, so each StartService gets its own folder.
  static inline int counter = 0;
};

}  // namespace qv::server::testing
