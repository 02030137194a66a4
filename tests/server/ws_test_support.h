#pragma once
// A WebSocket game client (Beast) that stands in for a LineClient: the same
// messages, one a text frame, through the server's HTTP port.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>

#include "tests/server/tcp_test_support.h"

namespace qv::server::test {

namespace websocket = boost::beast::websocket;

class WsClient : public LineClient {
  // One operation's outcome; shared, since a handler may outlive a wait that gave up.
  struct Op {
    bool done = false;
    boost::system::error_code ec;
  };
  static auto Done(std::shared_ptr<Op> op) {
    return [op](const boost::system::error_code& ec, auto&&...) {
      op->done = true;
      op->ec = ec;
    };
  }

 public:
  /// Connects and upgrades; `origin` empty sends no Origin header (a program, not a browser).
  /// Many clients may share one `loop` (each would otherwise hold a few descriptors).
  explicit WsClient(std::uint16_t httpPort, std::string origin = {},
                    std::shared_ptr<boost::asio::io_context> loop = nullptr, std::string target = "/game-ws")
      : loop(loop ? std::move(loop) : std::make_shared<boost::asio::io_context>()), io(*this->loop), ws(io) {
    boost::system::error_code ec;
    ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), httpPort}, ec);
    if (ec) return;
    ws.next_layer().set_option(boost::asio::ip::tcp::no_delay(true), ec);
    ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(boost::beast::http::field::origin, origin);
    }));
    auto op = std::make_shared<Op>();
    ws.async_handshake(response, "127.0.0.1:" + std::to_string(httpPort), target, Done(op));
    if (!Run(*op) || op->ec) return;
    open = true;
    ws.text(true);
    ws.auto_fragment(false);
    ReadNext();
  }
  ~WsClient() override { WsClient::Close(); }

  /// The server's answer to the upgrade (101 when it took it).
  unsigned HandshakeStatus() const { return response.result_int(); }
  const websocket::response_type& HandshakeResponse() const { return response; }

  bool Connected() const override { return open; }

  /// Drops the TCP connection without a closing handshake.
  void Close() override {
    boost::system::error_code ignored;
    ws.next_layer().close(ignored);
    open = false;
  }
  /// The closing handshake, as a browser leaving the page does it.
  void CloseNormally() {
    if (!open) return;
    auto op = std::make_shared<Op>();
    ws.async_close(websocket::close_code::normal, Done(op));
    Run(*op);
    Close();
  }

  bool SendText(const std::string& message) override { return Write(message, true); }
  bool SendBinary(const std::string& message) { return Write(message, false); }
  /// One text message in frames of `piece` bytes.
  bool SendFragmented(const std::string& message, std::size_t piece) {
    bool ok = true;
    for (std::size_t at = 0; ok && at < message.size(); at += piece) {
      std::size_t n = std::min(piece, message.size() - at);
      auto op = std::make_shared<Op>();
      ws.async_write_some(at + n >= message.size(), boost::asio::buffer(message.data() + at, n), Done(op));
      ok = Run(*op) && !op->ec;
    }
    return ok;
  }

  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 10s) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (frames.empty() && !closed) {
      io.restart();
      if (io.run_one_until(deadline) == 0) break;
    }
    if (frames.empty()) return std::nullopt;
    std::string frame = std::move(frames.front());
    frames.pop_front();
    return frame;
  }

  bool WaitClosed(std::chrono::milliseconds timeout = 10s) override {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed) {
      frames.clear();
      io.restart();
      if (io.run_one_until(deadline) == 0) break;
    }
    return closed;
  }

  /// Why the stream ended, and the close frame the server sent (code 0: none).
  boost::system::error_code ReadError() const { return readError; }
  websocket::close_reason CloseReason() const { return ws.reason(); }
  /// How many messages came in binary frames.
  std::size_t BinaryFramesSeen() const { return binarySeen; }

 private:
  bool Run(Op& op) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!op.done) {
      io.restart();
      if (io.run_one_until(deadline) == 0) break;
    }
    return op.done;
  }

  bool Write(const std::string& message, bool text) {
    if (!open) return false;
    ws.text(text);
    auto op = std::make_shared<Op>();
    ws.async_write(boost::asio::buffer(message), Done(op));
    bool ok = Run(*op) && !op->ec;
    ws.text(true);
    return ok;
  }

  void ReadNext() {
    ws.async_read(buffer, [this](const boost::system::error_code& ec, std::size_t) {
      if (ec) {
        closed = true;
        open = false;
        readError = ec;
        return;
      }
      if (!ws.got_text()) ++binarySeen;
      frames.push_back(boost::beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
      ReadNext();
    });
  }

  std::shared_ptr<boost::asio::io_context> loop;
  boost::asio::io_context& io;
  websocket::stream<boost::asio::ip::tcp::socket> ws;
  websocket::response_type response;
  boost::beast::flat_buffer buffer;
  std::deque<std::string> frames;
  bool open = false, closed = false;
  boost::system::error_code readError;
  std::size_t binarySeen = 0;
};

}  // namespace qv::server::test
