#pragma once
// The admin listener: GET /metrics (Prometheus' text format) and GET /ready
// (200 while the server takes players, 503 before that and while it drains) for
// the operator's monitoring, on an address of its own that is not the public
// one (127.0.0.1:9464 by default).
//
//   AdminService admin(loops.Main(), [&] { return ready.load(); });
//   if (!admin.Start("127.0.0.1", 9464, error)) ...;

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::server {

/// "HOST:PORT" or "[IPV6]:PORT" split; nullopt when it is neither.
struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};
std::optional<HostPort> ParseHostPort(const std::string& text);

class AdminService {
 public:
  AdminService(boost::asio::io_context& io, std::function<bool()> ready);
  ~AdminService();
  AdminService(const AdminService&) = delete;
  AdminService& operator=(const AdminService&) = delete;

  bool Start(const std::string& host, std::uint16_t port, std::string& error);
  std::uint16_t Port() const;
  /// Stops accepting and closes the open connections.
  void Stop();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared;
};

}  // namespace qv::server
