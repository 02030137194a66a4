#pragma once
// Net::TCPSocket: the message channel to the game server. One JSON object per
// line, LF-terminated, both ways; the engine's TcpSocket carries the bytes.
//
// The receive side runs on the network thread and only appends raw bytes to a
// lock-guarded buffer. The main thread frames them: Read() takes the oldest
// complete line, so a UTF-8 character split across two reads arrives whole,
// and Update() hands at most one line to onRecv — the owners call it once per
// physics step, so a burst is worked off one message per step, in order.
//
// When the server closes the connection or a read fails, the channel stops
// reading and reports itself disconnected; the owners notice it in their poll
// (nothing else is told). Bytes not yet framed are dropped with it. A line that
// grows past kMaxLine without a LF closes the channel the same way: a correct
// server never sends one, and it must not eat memory. So does a server that sends
// faster than the owner's one line a step takes its messages: past maxPendingLines
// lines or maxPendingBytes bytes received and not yet read, the channel closes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::game::Net {

class TCPSocket {
 public:
  /// Bytes asked for by each read.
  static constexpr std::size_t kReadSize = 1024;
  /// The longest line the channel accepts (its LF not counted).
  static constexpr std::size_t kMaxLine = 64 * 1024;
  /// Defaults of the caps on what is received and not yet read ("net.channelMaxPendingLines",
  /// "net.channelMaxPendingBytes"); a duel has a few messages in flight at a time.
  static constexpr int kDefaultMaxPendingLines = 10000;
  static constexpr int kDefaultMaxPendingBytes = 4 * 1024 * 1024;

  /// Called by Update with each complete line, without its LF (main thread).
  std::function<void(const std::string&)> onRecv;

  /// Reads its caps from the configuration.
  TCPSocket();
  /// Closes the socket; no callback of this channel runs afterwards.
  ~TCPSocket();
  TCPSocket(const TCPSocket&) = delete;
  TCPSocket& operator=(const TCPSocket&) = delete;

  /// Starts connecting. On success receiving starts and `onConnect` runs on the
  /// network thread; on failure nothing runs.
  void Connect(const std::string& host, int port, std::function<void()> onConnect);
  /// Sends `msg` and a LF; skipped while disconnected. Safe from either thread.
  void Send(const std::string& msg);
  /// Hands at most one complete received line to onRecv.
  void Update();
  /// The oldest complete line, or "" when none is complete yet.
  std::string Read();
  /// Closes the socket. Safe from either thread, more than once.
  void Close();
  /// Connected, and neither closed nor cut off by a read.
  bool IsConnected() const;
  /// Bytes received after the last complete line (takes the receive side's
  /// bytes over, as Read does).
  std::size_t Pending();
  /// Bytes received since the connection opened (any thread): an owner tells a
  /// silent server from a talking one by it.
  std::uint64_t ReceivedBytes() const;

 private:
  void TakeOver();
  struct Shared;
  std::unique_ptr<Shared> shared_;
  // Bytes taken over from the receive side that do not end a line yet (main thread only).
  std::string recvString;
};

}  // namespace qv::game::Net
