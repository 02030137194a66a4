#pragma once
// TCP client socket with asynchronous connect, receive and send.
//
// Every completion callback runs on the single network thread, never on the
// caller's; hand data to the main thread through a lock or an atomic. The
// network thread starts with the first socket operation and stops at
// ShutdownNetwork() (or at process exit).
//
//   socket.Connect(host, 23839, [&](std::error_code ec) { connected = !ec; });
//   socket.Receive(buffer, sizeof buffer, [&](std::error_code ec, size_t n) { ... });
//   socket.Send(line + '\n');

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace qv {

namespace detail {
struct TcpSocketState;
}

class TcpSocket {
 public:
  using ConnectCallback = std::function<void(std::error_code)>;
  using ReceiveCallback = std::function<void(std::error_code, std::size_t bytes)>;
  using SendCallback = std::function<void(std::error_code)>;

  TcpSocket();
  /// Closes the socket. Once the destructor has returned no callback of this
  /// socket runs any more and no receive writes into a caller's buffer.
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  /// Resolves `host` and connects to the first address that answers, within
  /// the connect timeout (std::errc::timed_out past it). Only one Connect per
  /// socket; a later call fails through its callback.
  void Connect(std::string host, std::uint16_t port, ConnectCallback callback);
  /// Seconds a Connect may take (0 = no limit, clamped to a day); read when Connect starts.
  void SetConnectTimeout(double seconds);
  static void SetDefaultConnectTimeout(double seconds);
  static double DefaultConnectTimeout();

  /// Reads at most `size` bytes into `buffer`, which must stay valid until the
  /// callback has run, the socket is closed, or it is destroyed. One receive
  /// at a time. The end of the stream is an error (see IsEndOfStream) with 0 bytes.
  void Receive(void* buffer, std::size_t size, ReceiveCallback callback);
  /// Queues `bytes` (copied) for sending. Sends go out whole and in the order
  /// of the calls, even from several threads; callbacks run in that order.
  /// When the bytes not yet written would exceed the send queue limit (a peer
  /// that stopped reading), the connection is closed: this send fails with
  /// std::errc::no_buffer_space and the queued ones with operation_canceled.
  void Send(std::string_view bytes, SendCallback callback = {});
  /// Limit of the bytes queued and not yet written (1 MiB unless changed); the
  /// default applies to sockets created afterwards.
  static constexpr std::size_t kDefaultMaxSendQueueBytes = std::size_t(1) << 20;
  void SetMaxSendQueueBytes(std::size_t bytes);
  static void SetDefaultMaxSendQueueBytes(std::size_t bytes);
  static std::size_t DefaultMaxSendQueueBytes();

  /// Shuts the connection down in both directions; pending receives end.
  void Shutdown();
  /// Closes the socket. Pending operations end with an error through their
  /// callbacks (std::errc::operation_canceled). Safe from any thread, twice.
  void Close();

  /// True from a successful connect until an error, Shutdown or Close.
  bool IsConnected() const;

  /// True when `error` means the peer closed the connection.
  static bool IsEndOfStream(std::error_code error);

  /// Closes every socket, drops their pending callbacks and joins the
  /// network thread. The next socket operation starts it again.
  static void ShutdownNetwork();

 private:
  std::shared_ptr<detail::TcpSocketState> state;
};

}  // namespace qv
