/*
 * Runs one game connection over a WebSocket: it answers the upgrade, hands incoming text frames to
 * the base class as lines, and sends outgoing lines as one frame each. BeginIo starts the accept,
 * whose handler starts a read loop in which Read and OnRead call each other until the connection
 * shuts. Writes run from WriteOut through WriteFrom to Written, and EndIo chooses between a
 * closing handshake and a plain socket close. Pending handlers hold a shared pointer, so the
 * connection outlives its operations.
 */
#include "server/game/web_socket_connection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include "server/log.h"

namespace qv::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

WebSocketConnection::WebSocketConnection(asio::ip::tcp::socket socket, UpgradeRequest request, Strand game,
                                         ConnectionHandler& handler, const GameConfig& config, std::uint64_t id,
                                         std::string address)
    : Connection(socket.get_executor(), game, handler, config, id, std::move(address), Transport::WebSocket),
      ws(std::move(socket)),
      request(std::move(request)) {}

std::shared_ptr<WebSocketConnection> WebSocketConnection::Self() {
  return std::static_pointer_cast<WebSocketConnection>(shared_from_this());
}

void WebSocketConnection::BeginIo() {
  const GameConfig& c = Config();
  websocket::stream_base::timeout timeout;
  timeout.handshake_timeout = c.loginTimeout;
  // Pings once the line has been quiet for half of this: a browser that is
  // gone (a phone out of coverage) is noticed like a dead TCP peer.
  timeout.idle_timeout =
      std::chrono::seconds(c.keepAliveIdleSeconds + c.keepAliveIntervalSeconds * c.keepAliveCount);
  timeout.keep_alive_pings = true;
  ws.set_option(timeout);
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& res) { res.set(beast::http::field::server, "quivra-server"); }));
  // A message longer than a line may be is refused however it is fragmented (close code 1009).
  ws.read_message_max(c.maxLineBytes);
  // Keeps a write in one frame, which the rule of one line per frame needs on the sending side.
  ws.auto_fragment(false);
  ws.text(true);
  ws.async_accept(request, [self = Self()](const boost::system::error_code& ec) {
    self->request = {};
    if (!self->IoOpen()) return;
    if (ec) return self->Shut(CloseReason::PeerClosed, true);
    // EndIo looks at this flag: before the handshake is done there is no WebSocket to send a close
    // code on.
    self->accepted = true;
    self->Read();
  });
}

void WebSocketConnection::Read() {
  ws.async_read(readBuffer, [self = Self()](const boost::system::error_code& ec, std::size_t) { self->OnRead(ec); });
}

void WebSocketConnection::OnRead(const boost::system::error_code& ec) {
  if (!IoOpen()) return;
  if (ec == websocket::error::message_too_big) return Shut(CloseReason::LineTooLong, true);
  if (ec) return Shut(CloseReason::PeerClosed, true);
  Heard();
  if (!ws.got_text()) return Shut(CloseReason::BadFrame, true);
  auto data = readBuffer.cdata();
  bool open = Received(std::string_view(static_cast<const char*>(data.data()), data.size()));
  // The view given to Received points into this buffer, so the bytes are let go only after it has
  // returned.
  readBuffer.consume(readBuffer.size());
  if (open) Read();
}

bool WebSocketConnection::WriteOut(const std::string& writing) {
  // Only the address is kept, so the caller's string must stay alive and unchanged until Written
  // is called.
  out = &writing;
  WriteFrom(0);
  return false;
}

void WebSocketConnection::WriteFrom(std::size_t offset) {
  // Also the way out for an empty string, where Written runs before WriteOut has returned.
  if (offset >= out->size()) return Written({});
  // For "ab\ncd\n" the first frame is "ab", the next starts at offset 3 with "cd", and offset 6
  // ends the chain. The line feed itself is not sent, and a last line without one is sent as it
  // is.
  std::size_t lf = out->find('\n', offset);
  if (lf == std::string::npos) lf = out->size();
  ws.async_write(asio::buffer(out->data() + offset, lf - offset),
                 [self = Self(), next = lf + 1](const boost::system::error_code& ec, std::size_t) {
                   if (ec || !self->IoOpen()) return self->Written(ec);
                   self->WriteFrom(next);
                 });
}

void WebSocketConnection::EndIo(CloseReason reason) {
  auto hardClose = [this] {
    boost::system::error_code ignored;
    ws.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    ws.next_layer().close(ignored);
  };
  // A peer that closed or stopped reading gets no closing handshake; the others are told why.
  websocket::close_code code;
  switch (reason) {
    case CloseReason::PeerClosed:
    case CloseReason::Replaced:  // its peer is most likely gone
    case CloseReason::SlowReader: return hardClose();
    case CloseReason::LineTooLong: return hardClose();  // the stream has already sent 1009
    case CloseReason::BadFrame: code = websocket::close_code::unknown_data; break;
    case CloseReason::Shutdown: code = websocket::close_code::going_away; break;
    case CloseReason::Refused: code = websocket::close_code::try_again_later; break;
    default: code = websocket::close_code::policy_error; break;
  }
  if (!accepted || !ws.is_open()) return hardClose();
  // The handshake timeout bounds the wait for the client's answer.
  ws.async_close(code, [self = Self()](const boost::system::error_code&) {
    boost::system::error_code ignored;
    // The socket is closed whether or not the client answered the close frame.
    self->ws.next_layer().close(ignored);
  });
}

void RefuseUpgrade(asio::ip::tcp::socket socket, unsigned version) {
  namespace http = beast::http;
  struct Refusal {
    asio::ip::tcp::socket socket;
    http::response<http::empty_body> response;
  };
  // The write only refers to the socket and the response, so the handler shares ownership of both
  // until it has run.
  auto refusal = std::make_shared<Refusal>(Refusal{std::move(socket), {http::status::service_unavailable, version}});
  refusal->response.set(http::field::server, "quivra-server");
  refusal->response.set(http::field::retry_after, "10");
  refusal->response.keep_alive(false);
  refusal->response.prepare_payload();
  http::async_write(refusal->socket, refusal->response, [refusal](const boost::system::error_code&, std::size_t) {
    boost::system::error_code ignored;
    refusal->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    refusal->socket.close(ignored);
  });
}

}  // namespace qv::server
