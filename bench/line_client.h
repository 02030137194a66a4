#pragma once
// The server benches' clients: blocking TCP sockets to a server on loopback,
// one line a message, and a reader of the lines that come back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "protocol/messages.h"

namespace qv::bench {

/// A connection to `port` on 127.0.0.1, from the local address `from` when one is
/// given (so a bench can play several addresses), with TCP_NODELAY; aborts on failure.
inline int Connect(std::uint16_t port, const char* from = nullptr) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) std::abort();
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

/// Writes all of `bytes`; aborts when the peer has gone.
inline void SendAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    at += static_cast<std::size_t>(n);
  }
}

/// Reads lines from a blocking socket; none once the peer has closed it.
struct Lines {
  int fd;
  std::string buffer;

  std::optional<std::string> Next() {
    for (;;) {
      auto lf = buffer.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer.substr(0, lf);
        buffer.erase(0, lf + 1);
        return line;
      }
      char chunk[4096];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  /// The next message with this msgId, parsed; the ones before it are skipped.
  std::optional<protocol::Json> Until(protocol::MsgId id) {
    while (auto line = Next()) {
      auto msg = protocol::ParseMessage(*line);
      if (msg && protocol::MsgIdOf(*msg) == id) return msg;
    }
    return std::nullopt;
  }
  /// The next line that starts with `prefix`, unparsed: cheap enough for a timed loop.
  std::optional<std::string> UntilPrefix(const std::string& prefix) {
    while (auto line = Next())
      if (line->rfind(prefix, 0) == 0) return line;
    return std::nullopt;
  }
};

}  // namespace qv::bench
