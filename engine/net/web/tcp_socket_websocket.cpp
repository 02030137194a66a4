// TcpSocket's browser backend: a page cannot open a TCP connection, so the game
// channel runs over a WebSocket to the game server's gateway, one line of the
// stream a text frame each way. The gateway's address is net.gameWebSocketUrl
// (by default the page's own host, path /game-ws); Connect's host and port name
// the TCP service, which a page cannot reach. Callbacks run on the main thread,
// always later than the call that caused them, as they would from a network thread.
#include <emscripten/em_js.h>
#include <emscripten/eventloop.h>
#include <emscripten/websocket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/net/tcp_socket.h"

namespace qv {
namespace {

double gDefaultConnectTimeout = 10.0;
std::size_t gDefaultMaxSendQueueBytes = TcpSocket::kDefaultMaxSendQueueBytes;

double ClampSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return seconds < 24 * 60 * 60 ? seconds : 24 * 60 * 60;
}

// The peer's close: what asio calls eof natively.
class StreamCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "websocket"; }
  std::string message(int) const override { return "the server closed the connection"; }
};
const StreamCategory& Stream() {
  static StreamCategory c;
  return c;
}
const std::error_code kEndOfStream{1, Stream()};

EM_JS(char*, qv_page_gateway_url, (), {
  var l = globalThis.location;
  var s = l ? ((l.protocol == 'https:' ? 'wss://' : 'ws://') + l.host + '/game-ws') : "";
  var n = lengthBytesUTF8(s) + 1;
  var p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});

std::string PageGatewayUrl() {
  char* url = qv_page_gateway_url();
  std::string out = url ? url : "";
  std::free(url);
  return out;
}

}  // namespace

namespace detail {

struct TcpSocketState : std::enable_shared_from_this<TcpSocketState> {
  enum class Phase { Idle, Connecting, Connected, Closed };
  Phase phase = Phase::Idle;
  bool connected = false;
  bool owned = true;  // false once the owner's destructor ran: no callback may run
  EMSCRIPTEN_WEBSOCKET_T ws = 0;
  long connectTimer = 0;
  double connectTimeout = gDefaultConnectTimeout;
  std::size_t maxQueuedBytes = gDefaultMaxSendQueueBytes;
  TcpSocket::ConnectCallback onConnect;

  std::string incoming;      // frames received, each with its LF, not yet read
  bool peerClosed = false;   // the stream ends after `incoming`
  void* recvBuffer = nullptr;
  std::size_t recvSize = 0;
  TcpSocket::ReceiveCallback onReceive;
  std::string outgoing;      // bytes after the last LF sent

  // Runs `fn` on a later turn of the browser's event loop, unless the socket's
  // owner is gone by then.
  void Later(std::function<void()> fn) {
    auto* job = new std::pair<std::weak_ptr<TcpSocketState>, std::function<void()>>(
        weak_from_this(), std::move(fn));
    emscripten_set_timeout(
        [](void* p) {
          std::unique_ptr<std::pair<std::weak_ptr<TcpSocketState>, std::function<void()>>> job(
              static_cast<std::pair<std::weak_ptr<TcpSocketState>, std::function<void()>>*>(p));
          auto s = job->first.lock();
          if (s && s->owned) job->second();
        },
        0, job);
  }

  void EndConnect(std::error_code ec) {
    if (connectTimer) emscripten_clear_timeout(connectTimer);
    connectTimer = 0;
    if (ec) {
      Drop();
      phase = Phase::Closed;
    } else {
      phase = Phase::Connected;
      connected = true;
    }
    if (auto cb = std::move(onConnect)) Later([cb, ec] { cb(ec); });
  }

  // Hands buffered bytes (or the end) to a waiting receive.
  void Pump() {
    if (!onReceive) return;
    if (!incoming.empty()) {
      std::size_t n = std::min(recvSize, incoming.size());
      std::memcpy(recvBuffer, incoming.data(), n);
      incoming.erase(0, n);
      auto cb = std::move(onReceive);
      onReceive = nullptr;
      Later([cb, n] { cb({}, n); });
    } else if (peerClosed || phase == Phase::Closed) {
      auto cb = std::move(onReceive);
      onReceive = nullptr;
      std::error_code ec = peerClosed ? kEndOfStream : std::make_error_code(std::errc::operation_canceled);
      Later([cb, ec] { cb(ec, 0); });
    }
  }

  void Drop() {
    if (!ws) return;
    emscripten_websocket_close(ws, 1000, "");
    emscripten_websocket_delete(ws);
    ws = 0;
  }

  void Close() {
    if (phase == Phase::Connecting) {
      EndConnect(std::make_error_code(std::errc::operation_canceled));
    }
    Drop();
    phase = Phase::Closed;
    connected = false;
    Pump();
  }

  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    auto* s = static_cast<TcpSocketState*>(user);
    if (s->phase == Phase::Connecting) s->EndConnect({});
    return EM_TRUE;
  }

  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    auto* s = static_cast<TcpSocketState*>(user);
    if (!e->isText) {
      QV_LOG_WARN("message channel: a binary frame from the gateway; ignored");
      return EM_TRUE;
    }
    // A text frame's bytes carry the terminating NUL the browser side added.
    std::size_t n = e->numBytes > 0 ? e->numBytes - 1 : 0;
    s->incoming.append(reinterpret_cast<const char*>(e->data), n);
    s->incoming.push_back('\n');
    s->Pump();
    return EM_TRUE;
  }

  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    auto* s = static_cast<TcpSocketState*>(user);
    if (s->phase == Phase::Connecting) {
      // A refused upgrade or an unreachable host: the browser says no more than this.
      QV_LOG_INFO("message channel: the gateway refused or did not answer (close " << e->code << ")");
      s->EndConnect(std::make_error_code(std::errc::connection_refused));
      return EM_TRUE;
    }
    s->peerClosed = true;
    s->connected = false;
    s->Drop();
    s->Pump();
    return EM_TRUE;
  }
};

}  // namespace detail

using detail::TcpSocketState;

TcpSocket::TcpSocket() : state(std::make_shared<TcpSocketState>()) {}

TcpSocket::~TcpSocket() {
  state->owned = false;
  state->Close();
}

void TcpSocket::Connect(std::string host, std::uint16_t port, ConnectCallback callback) {
  auto& s = *state;
  if (s.phase != TcpSocketState::Phase::Idle) {
    std::errc why = s.phase == TcpSocketState::Phase::Connecting ? std::errc::connection_already_in_progress
                    : s.phase == TcpSocketState::Phase::Connected ? std::errc::already_connected
                                                                   : std::errc::bad_file_descriptor;
    if (callback) s.Later([callback, why] { callback(std::make_error_code(why)); });
    return;
  }
  s.phase = TcpSocketState::Phase::Connecting;
  s.onConnect = std::move(callback);
  std::string url = Config::GetString("net.gameWebSocketUrl", "");
  if (url.empty()) url = PageGatewayUrl();
  QV_LOG_DEBUG("message channel: " << host << ":" << port << " through the gateway " << url);
  EmscriptenWebSocketCreateAttributes attr;
  emscripten_websocket_init_create_attributes(&attr);
  attr.url = url.c_str();
  attr.createOnMainThread = EM_TRUE;
  EMSCRIPTEN_WEBSOCKET_T ws = emscripten_websocket_new(&attr);
  if (ws <= 0) {
    s.EndConnect(std::make_error_code(std::errc::address_not_available));
    return;
  }
  s.ws = ws;
  emscripten_websocket_set_onopen_callback(ws, &s, &TcpSocketState::OnOpen);
  emscripten_websocket_set_onmessage_callback(ws, &s, &TcpSocketState::OnMessage);
  emscripten_websocket_set_onclose_callback(ws, &s, &TcpSocketState::OnClose);
  if (s.connectTimeout > 0)
    s.connectTimer = emscripten_set_timeout(
        [](void* p) {
          auto* st = static_cast<TcpSocketState*>(p);
          st->connectTimer = 0;
          if (st->phase == TcpSocketState::Phase::Connecting)
            st->EndConnect(std::make_error_code(std::errc::timed_out));
        },
        s.connectTimeout * 1000.0, &s);
}

void TcpSocket::SetConnectTimeout(double seconds) { state->connectTimeout = ClampSeconds(seconds); }
void TcpSocket::SetDefaultConnectTimeout(double seconds) {
  gDefaultConnectTimeout = ClampSeconds(seconds);
}
double TcpSocket::DefaultConnectTimeout() { return gDefaultConnectTimeout; }
void TcpSocket::SetMaxSendQueueBytes(std::size_t bytes) { state->maxQueuedBytes = bytes; }
void TcpSocket::SetDefaultMaxSendQueueBytes(std::size_t bytes) { gDefaultMaxSendQueueBytes = bytes; }
std::size_t TcpSocket::DefaultMaxSendQueueBytes() { return gDefaultMaxSendQueueBytes; }

void TcpSocket::Receive(void* buffer, std::size_t size, ReceiveCallback callback) {
  auto& s = *state;
  if (s.onReceive || (s.phase != TcpSocketState::Phase::Connected && !s.peerClosed)) {
    if (callback) s.Later([callback] { callback(std::make_error_code(std::errc::not_connected), 0); });
    return;
  }
  s.recvBuffer = buffer;
  s.recvSize = size;
  s.onReceive = std::move(callback);
  s.Pump();
}

void TcpSocket::Send(std::string_view bytes, SendCallback callback) {
  auto& s = *state;
  if (!s.connected || !s.ws) {
    if (callback) s.Later([callback] { callback(std::make_error_code(std::errc::not_connected)); });
    return;
  }
  s.outgoing.append(bytes);
  std::size_t start = 0;
  for (std::size_t lf; (lf = s.outgoing.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string line = s.outgoing.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    emscripten_websocket_send_utf8_text(s.ws, line.c_str());
  }
  s.outgoing.erase(0, start);
  // The browser queues what it has not written yet; a peer that stopped reading
  // makes that grow without end.
  unsigned long long buffered = 0;
  emscripten_websocket_get_buffered_amount(s.ws, &buffered);
  if (buffered + s.outgoing.size() > s.maxQueuedBytes) {
    QV_LOG_WARN("message channel: " << buffered << " bytes not yet sent; closing");
    s.Close();
    if (callback) s.Later([callback] { callback(std::make_error_code(std::errc::no_buffer_space)); });
    return;
  }
  if (callback) s.Later([callback] { callback({}); });
}

void TcpSocket::Shutdown() { state->Close(); }
void TcpSocket::Close() { state->Close(); }
bool TcpSocket::IsConnected() const { return state->connected; }
bool TcpSocket::IsEndOfStream(std::error_code error) { return error == kEndOfStream; }
// Sockets belong to their owners here; there is no network thread to stop.
void TcpSocket::ShutdownNetwork() {}

}  // namespace qv
