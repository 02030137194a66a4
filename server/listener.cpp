/*
 * Opens a listening socket step by step, each step run only while the error code is clear, so the
 * text returned names the first failure.
 */
#include "server/listener.h"

namespace qv::server {

std::string Listen(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, std::uint16_t port) {
  namespace asio = boost::asio;
  boost::system::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) return "bad address " + host + ": " + ec.message();
  asio::ip::tcp::endpoint endpoint(address, port);
  acceptor.open(endpoint.protocol(), ec);
  // Has to be set before bind to have its effect there.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) return {};
  // A separate code keeps close from overwriting the reported error.
  boost::system::error_code ignored;
  acceptor.close(ignored);
  return "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
}

}  // namespace qv::server
