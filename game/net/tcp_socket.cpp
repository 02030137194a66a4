#include "game/net/tcp_socket.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/net/tcp_socket.h"

namespace qv::game::Net {

struct TCPSocket::Shared {
  // Appended to by the network thread, taken by Read on the main thread.
  std::mutex mutex;
  std::string recvBuffer;
  // What has been received and not yet read, over recvBuffer and recvString.
  std::size_t unreadBytes = 0;
  std::size_t unreadLines = 0;
  std::size_t maxUnreadBytes = kDefaultMaxPendingBytes;
  std::size_t maxUnreadLines = kDefaultMaxPendingLines;
  std::atomic<std::uint64_t> received{0};
  // Bytes since the last LF of the stream; network thread only.
  std::size_t lineLength = 0;
  char readBuffer[kReadSize];
  // Last, so it is destroyed first: its destructor waits for a running callback
  // and lets no later one run, so the callbacks below may use `this`.
  qv::TcpSocket socket;

  void Receive() {
    socket.Receive(readBuffer, sizeof readBuffer, [this](std::error_code ec, std::size_t n) {
      if (ec || n == 0) {
        // The engine socket already reports disconnected; closing frees it and
        // posting no further read keeps the thread from spinning on a dead stream.
        if (qv::TcpSocket::IsEndOfStream(ec))
          QV_LOG_INFO("message channel: the server closed the connection");
        else if (ec != std::errc::operation_canceled)
          QV_LOG_WARN("message channel: read failed: " << ec.message());
        socket.Close();
        return;
      }
      received += n;
      std::size_t lines = 0;
      for (std::size_t i = 0; i < n; ++i) {
        lineLength = readBuffer[i] == '\n' ? 0 : lineLength + 1;
        lines += readBuffer[i] == '\n';
      }
      if (lineLength > kMaxLine) {
        QV_LOG_ERROR("message channel: a line longer than " << kMaxLine
                                                            << " bytes without LF; closing");
        socket.Close();
        return;
      }
      {
        std::lock_guard lock(mutex);
        unreadBytes += n;
        unreadLines += lines;
        if (unreadBytes > maxUnreadBytes || unreadLines > maxUnreadLines) {
          QV_LOG_ERROR("message channel: more than "
                       << maxUnreadLines << " lines or " << maxUnreadBytes
                       << " bytes received and not yet read; closing");
          socket.Close();
          return;
        }
        recvBuffer.append(readBuffer, n);
      }
      Receive();
    });
  }
};

TCPSocket::TCPSocket() : shared_(std::make_unique<Shared>()) {
  shared_->maxUnreadLines =
      std::size_t(std::max(1, Config::GetInt("net.channelMaxPendingLines", kDefaultMaxPendingLines)));
  shared_->maxUnreadBytes =
      std::size_t(std::max(1, Config::GetInt("net.channelMaxPendingBytes", kDefaultMaxPendingBytes)));
}

TCPSocket::~TCPSocket() = default;

void TCPSocket::Connect(const std::string& host, int port, std::function<void()> onConnect) {
  if (port <= 0 || port > 65535) {
    QV_LOG_ERROR("message channel: no port " << port << " to connect to");
    return;
  }
  Shared* s = shared_.get();
  s->socket.Connect(host, std::uint16_t(port),
                    [s, host, port, onConnect = std::move(onConnect)](std::error_code ec) {
                      if (ec) {
                        QV_LOG_INFO("message channel: cannot connect to " << host << ":" << port
                                                                          << ": " << ec.message());
                        return;
                      }
                      s->Receive();
                      if (onConnect) onConnect();
                    });
}

void TCPSocket::Send(const std::string& msg) {
  if (!IsConnected()) return;
  Shared* s = shared_.get();
  s->socket.Send(msg + "\n", [s](std::error_code ec) {
    if (!ec) return;
    // A stream that lost a message cannot carry the next one in order.
    s->socket.Shutdown();
    s->socket.Close();
  });
}

void TCPSocket::Update() {
  std::string line = Read();
  if (!line.empty() && onRecv) onRecv(line);
}

std::size_t TCPSocket::Pending() {
  TakeOver();
  std::size_t lf = recvString.rfind('\n');
  return lf == std::string::npos ? recvString.size() : recvString.size() - lf - 1;
}

void TCPSocket::TakeOver() {
  std::lock_guard lock(shared_->mutex);
  recvString += shared_->recvBuffer;
  shared_->recvBuffer.clear();
}

std::string TCPSocket::Read() {
  TakeOver();
  std::size_t lf = recvString.find('\n');
  if (lf == std::string::npos) return {};
  std::string line = recvString.substr(0, lf);
  recvString.erase(0, lf + 1);
  std::lock_guard lock(shared_->mutex);
  shared_->unreadBytes -= lf + 1;
  shared_->unreadLines -= 1;
  return line;
}

std::uint64_t TCPSocket::ReceivedBytes() const { return shared_->received; }

void TCPSocket::Close() { shared_->socket.Close(); }

bool TCPSocket::IsConnected() const { return shared_->socket.IsConnected(); }

}  // namespace qv::game::Net
