#pragma once
// The game service reached from a browser: the web side hands over an HTTP
// upgrade request for the gateway path, and each text frame then carries one
// message, exactly as a line does over TCP. Only the framing differs; the
// limits, login, relay and turn checks are Connection's.

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "server/game/connection.h"

namespace qv::server {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

class WebSocketConnection final : public Connection {
 public:
  /// `socket` is on a strand of its own; `request` is the upgrade it sent,
  /// already checked by the web side (path, Origin).
  WebSocketConnection(boost::asio::ip::tcp::socket socket, UpgradeRequest request, Strand game,
                      ConnectionHandler& handler, const GameConfig& config, std::uint64_t id, std::string address);

 private:
  boost::asio::ip::tcp::socket& Socket() override { return ws.next_layer(); }
  void BeginIo() override;
  bool WriteOut(const std::string& writing) override;
  void EndIo(CloseReason reason) override;
  void Read();
  void OnRead(const boost::system::error_code& ec);
  void WriteFrom(std::size_t offset);
  std::shared_ptr<WebSocketConnection> Self();

  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws;
  UpgradeRequest request;  // until the handshake has answered it
  boost::beast::flat_buffer readBuffer;
  const std::string* out = nullptr;  // the write in flight, one frame per line
  bool accepted = false;
};

/// Answers an upgrade the game service turned away (caps) and closes it.
void RefuseUpgrade(boost::asio::ip::tcp::socket socket, unsigned version);

}  // namespace qv::server
