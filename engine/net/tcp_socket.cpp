#include "engine/net/tcp_socket.h"

#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace qv {

namespace detail {
struct TcpSocketState;
}
using detail::TcpSocketState;

namespace {

std::atomic<double> gDefaultConnectTimeout{10.0};
std::atomic<std::size_t> gDefaultMaxSendQueueBytes{TcpSocket::kDefaultMaxSendQueueBytes};

// A day is as good as no limit, and clamping keeps the conversion to clock ticks from
// overflowing (a float-to-integer overflow is undefined).
double ClampSeconds(double seconds) {
  if (!(seconds > 0)) return 0;  // NaN too
  return seconds < 24 * 60 * 60 ? seconds : 24 * 60 * 60;
}

// asio 1.22 reports OS errors in its own category without mapping them to
// std::errc, so callers could not compare them portably; hand out the
// standard system category instead.
std::error_code Portable(std::error_code ec) {
  if (ec.category() == asio::system_category()) return {ec.value(), std::system_category()};
  return ec;
}

// The one io_context of all sockets and the thread that runs it.
class NetContext {
 public:
  static NetContext& Instance() {
    // Never destroyed: socket states hold asio objects bound to `io`, and they
    // may outlive any static. The thread is joined by the exit hook below.
    static NetContext* context = new NetContext;
    return *context;
  }

  asio::io_context io;

  void EnsureRunning() {
    std::lock_guard lock(mutex);
    // While a shutdown is under way, posted work waits for the next start.
    if (thread.joinable() || stopping) return;
    work.emplace(io.get_executor());
    thread = std::thread([this] {
      threadId = std::this_thread::get_id();
      for (;;) {
        try {
          io.run();
          break;
        } catch (const std::exception& e) {
          QV_LOG_ERROR("network thread: " << e.what());
        }
      }
      threadId = std::thread::id();
    });
  }

  bool OnNetworkThread() const { return threadId.load() == std::this_thread::get_id(); }

  void Register(std::weak_ptr<TcpSocketState> socket) {
    std::lock_guard lock(mutex);
    std::erase_if(sockets, [](const auto& s) { return s.expired(); });
    sockets.push_back(std::move(socket));
  }

  void Shutdown();

 private:
  std::mutex shutdownMutex;  // one Shutdown at a time
  std::mutex mutex;          // guards everything below
  std::thread thread;
  bool stopping = false;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::weak_ptr<TcpSocketState>> sockets;
  std::atomic<std::thread::id> threadId{};
};

}  // namespace

namespace detail {

struct TcpSocketState : std::enable_shared_from_this<TcpSocketState> {
  enum class Phase { Idle, Connecting, Connected, Closed };
  struct PendingSend {
    std::string bytes;
    std::size_t sent = 0;
    TcpSocket::SendCallback callback;
  };

  explicit TcpSocketState(asio::io_context& io) : socket(io), resolver(io), timer(io) {}

  // asio objects are not thread-safe, and Send/Close come from any thread
  // while completions run on the network thread: every use of them, and of
  // the fields after them, holds this lock. Callbacks run without it.
  std::mutex mutex;
  asio::ip::tcp::socket socket;
  asio::ip::tcp::resolver resolver;
  asio::steady_timer timer;
  Phase phase = Phase::Idle;
  double connectTimeout = gDefaultConnectTimeout.load();
  TcpSocket::ConnectCallback connectCallback;
  asio::ip::tcp::resolver::results_type endpoints;
  asio::ip::tcp::resolver::results_type::const_iterator nextEndpoint;
  std::error_code lastConnectError;
  std::deque<PendingSend> sends;  // front is being written while `writing`
  std::size_t queuedBytes = 0;    // not yet written, over all of `sends`
  std::size_t maxQueuedBytes = gDefaultMaxSendQueueBytes.load();
  bool writing = false;

  // Read by the main thread's polling without taking the lock.
  std::atomic<bool> connected{false};

  // Held while a callback runs, so a destructor on another thread waits for
  // it. Recursive because a callback may destroy its own socket.
  std::recursive_mutex callbackMutex;
  std::atomic<bool> detached{false};

  template <class F>
  void Deliver(F&& callback) {
    std::lock_guard lock(callbackMutex);
    if (detached) return;
    // An exception must not unwind through asio and end the network thread.
    try {
      callback();
    } catch (const std::exception& e) {
      QV_LOG_ERROR("socket callback failed: " << e.what());
    } catch (...) {
      QV_LOG_ERROR("socket callback failed");
    }
  }

  // Completions always run on the network thread, also the immediate failures.
  template <class F>
  void Later(F&& callback) {
    if (detached) return;
    NetContext& net = NetContext::Instance();
    net.EnsureRunning();
    asio::post(net.io, [self = shared_from_this(), f = std::forward<F>(callback)]() mutable {
      self->Deliver(f);
    });
  }

  void Detach() {
    std::lock_guard lock(callbackMutex);
    detached = true;
  }

  void CloseLocked() {
    connected = false;
    phase = Phase::Closed;
    std::error_code ignored;
    timer.cancel();
    resolver.cancel();
    socket.close(ignored);
  }

  void EndConnect(std::unique_lock<std::mutex>& lock, std::error_code result) {
    if (result) CloseLocked();
    TcpSocket::ConnectCallback callback = std::move(connectCallback);
    connectCallback = nullptr;
    lock.unlock();
    if (callback) Deliver([&] { callback(Portable(result)); });
  }

  // Starts a connect to the next resolved address; false when none is left.
  bool TryNextEndpointLocked() {
    while (nextEndpoint != endpoints.end()) {
      asio::ip::tcp::endpoint endpoint = nextEndpoint->endpoint();
      ++nextEndpoint;
      std::error_code ec;
      socket.close(ec);
      socket.open(endpoint.protocol(), ec);
      if (ec) {
        lastConnectError = ec;
        continue;
      }
      socket.async_connect(endpoint, [self = shared_from_this()](std::error_code result) {
        self->OnConnected(result);
      });
      return true;
    }
    return false;
  }

  void OnResolved(std::error_code ec, asio::ip::tcp::resolver::results_type results) {
    std::unique_lock lock(mutex);
    if (phase != Phase::Connecting) return;  // timed out or closed meanwhile
    if (ec) return EndConnect(lock, ec);
    endpoints = std::move(results);
    nextEndpoint = endpoints.begin();
    lastConnectError = asio::error::host_not_found;
    if (!TryNextEndpointLocked()) EndConnect(lock, lastConnectError);
  }

  void OnConnected(std::error_code ec) {
    std::unique_lock lock(mutex);
    if (phase != Phase::Connecting) return;
    if (ec) {
      lastConnectError = ec;
      if (!TryNextEndpointLocked()) EndConnect(lock, lastConnectError);
      return;
    }
    phase = Phase::Connected;
    connected = true;
    timer.cancel();
    // Game messages are small and latency matters more than packing them.
    std::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    EndConnect(lock, {});
  }

  void OnConnectTimeout() {
    std::unique_lock lock(mutex);
    if (phase != Phase::Connecting) return;
    // Report now rather than when a slow name lookup finally returns.
    EndConnect(lock, std::make_error_code(std::errc::timed_out));
  }

  void StartWriteLocked() {
    if (writing || sends.empty()) return;
    writing = true;
    PendingSend& front = sends.front();
    // Our own write loop instead of asio::async_write: its inner writes would
    // touch the socket outside our lock.
    socket.async_write_some(
        asio::buffer(front.bytes.data() + front.sent, front.bytes.size() - front.sent),
        [self = shared_from_this()](std::error_code ec, std::size_t n) { self->OnWritten(ec, n); });
  }

  void OnWritten(std::error_code ec, std::size_t n) {
    std::vector<std::pair<TcpSocket::SendCallback, std::error_code>> finished;
    {
      std::lock_guard lock(mutex);
      writing = false;
      if (!ec) {
        PendingSend& front = sends.front();
        front.sent += n;
        queuedBytes -= n;
        if (front.sent == front.bytes.size()) {
          finished.emplace_back(std::move(front.callback), std::error_code{});
          sends.pop_front();
        }
        // Closed meanwhile: the rest is cancelled, not written into a socket that is gone.
        if (phase == Phase::Closed && !sends.empty())
          ec = asio::error::operation_aborted;
        else
          StartWriteLocked();
      }
      if (ec) {
        // The stream is broken: nothing queued behind can go out in order.
        connected = false;
        for (auto& s : sends) finished.emplace_back(std::move(s.callback), ec);
        sends.clear();
        queuedBytes = 0;
      }
    }
    for (auto& done : finished)
      if (done.first) Deliver([&] { done.first(Portable(done.second)); });
  }
};

}  // namespace detail

void NetContext::Shutdown() {
  std::lock_guard serial(shutdownMutex);
  if (OnNetworkThread()) {
    QV_LOG_ERROR("network shutdown requested from a socket callback; ignored");
    return;
  }
  std::vector<std::shared_ptr<TcpSocketState>> live;
  {
    std::lock_guard lock(mutex);
    for (auto& weak : sockets)
      if (auto s = weak.lock()) live.push_back(std::move(s));
    sockets.clear();
  }
  for (auto& s : live) {
    s->Detach();
    std::lock_guard lock(s->mutex);
    s->CloseLocked();
    s->connectCallback = nullptr;
  }
  std::thread worker;
  {
    std::lock_guard lock(mutex);
    if (!thread.joinable()) return;
    stopping = true;
    work.reset();
    io.stop();
    worker = std::move(thread);
  }
  worker.join();
  std::lock_guard lock(mutex);
  io.restart();
  stopping = false;
}

namespace {
// Joins the network thread at process exit: a running thread must not see the
// objects it uses destroyed under it.
struct NetworkExitHook {
  ~NetworkExitHook() { TcpSocket::ShutdownNetwork(); }
} gNetworkExitHook;
}  // namespace

// ---- TcpSocket ---------------------------------------------------------------

using Phase = TcpSocketState::Phase;

TcpSocket::TcpSocket() : state(std::make_shared<TcpSocketState>(NetContext::Instance().io)) {
  NetContext::Instance().Register(state);
}

TcpSocket::~TcpSocket() {
  state->Detach();
  Close();
}

void TcpSocket::Connect(std::string host, std::uint16_t port, ConnectCallback callback) {
  auto s = state;
  NetContext::Instance().EnsureRunning();
  std::lock_guard lock(s->mutex);
  if (s->phase != Phase::Idle) {
    std::errc why = s->phase == Phase::Connecting  ? std::errc::connection_already_in_progress
                    : s->phase == Phase::Connected ? std::errc::already_connected
                                                   : std::errc::bad_file_descriptor;
    s->Later([callback = std::move(callback), why] {
      if (callback) callback(std::make_error_code(why));
    });
    return;
  }
  s->phase = Phase::Connecting;
  s->connectCallback = std::move(callback);
  if (s->connectTimeout > 0) {
    s->timer.expires_after(std::chrono::duration_cast<asio::steady_timer::duration>(
        std::chrono::duration<double>(s->connectTimeout)));
    s->timer.async_wait([s](std::error_code ec) {
      if (!ec) s->OnConnectTimeout();
    });
  }
  s->resolver.async_resolve(host, std::to_string(port), asio::ip::tcp::resolver::numeric_service,
                            [s](std::error_code ec, asio::ip::tcp::resolver::results_type r) {
                              s->OnResolved(ec, std::move(r));
                            });
}

void TcpSocket::SetConnectTimeout(double seconds) {
  std::lock_guard lock(state->mutex);
  state->connectTimeout = ClampSeconds(seconds);
}

void TcpSocket::SetDefaultConnectTimeout(double seconds) {
  gDefaultConnectTimeout = ClampSeconds(seconds);
}

void TcpSocket::SetMaxSendQueueBytes(std::size_t bytes) {
  std::lock_guard lock(state->mutex);
  state->maxQueuedBytes = bytes;
}

void TcpSocket::SetDefaultMaxSendQueueBytes(std::size_t bytes) {
  gDefaultMaxSendQueueBytes = bytes;
}
std::size_t TcpSocket::DefaultMaxSendQueueBytes() { return gDefaultMaxSendQueueBytes; }
double TcpSocket::DefaultConnectTimeout() { return gDefaultConnectTimeout; }

void TcpSocket::Receive(void* buffer, std::size_t size, ReceiveCallback callback) {
  auto s = state;
  std::lock_guard lock(s->mutex);
  if (!s->connected) {
    s->Later([callback = std::move(callback)] {
      if (callback) callback(std::make_error_code(std::errc::not_connected), 0);
    });
    return;
  }
  s->socket.async_read_some(asio::buffer(buffer, size),
                            [s, callback = std::move(callback)](std::error_code ec, std::size_t n) {
                              if (ec) s->connected = false;
                              if (callback) s->Deliver([&] { callback(Portable(ec), n); });
                            });
}

void TcpSocket::Send(std::string_view bytes, SendCallback callback) {
  auto s = state;
  std::lock_guard lock(s->mutex);
  if (!s->connected) {
    s->Later([callback = std::move(callback)] {
      if (callback) callback(std::make_error_code(std::errc::not_connected));
    });
    return;
  }
  if (s->queuedBytes + bytes.size() > s->maxQueuedBytes) {
    // A peer that stops reading must not make us buffer without end: the connection is
    // given up, and everything queued on it fails through its callback.
    QV_LOG_ERROR("socket send queue would exceed " << s->maxQueuedBytes
                                                   << " bytes; closing the connection");
    s->CloseLocked();
    s->Later([callback = std::move(callback)] {
      if (callback) callback(std::make_error_code(std::errc::no_buffer_space));
    });
    return;
  }
  s->queuedBytes += bytes.size();
  s->sends.push_back({std::string(bytes), 0, std::move(callback)});
  s->StartWriteLocked();
}

void TcpSocket::Shutdown() {
  std::lock_guard lock(state->mutex);
  state->connected = false;
  std::error_code ignored;
  if (state->socket.is_open()) state->socket.shutdown(asio::socket_base::shutdown_both, ignored);
}

void TcpSocket::Close() {
  ConnectCallback pending;
  {
    std::lock_guard lock(state->mutex);
    pending = std::move(state->connectCallback);
    state->connectCallback = nullptr;
    state->CloseLocked();
  }
  if (pending)
    state->Later(
        [pending = std::move(pending)] { pending(Portable(asio::error::operation_aborted)); });
}

bool TcpSocket::IsConnected() const { return state->connected; }

bool TcpSocket::IsEndOfStream(std::error_code error) { return error == asio::error::eof; }

void TcpSocket::ShutdownNetwork() { NetContext::Instance().Shutdown(); }

}  // namespace qv
