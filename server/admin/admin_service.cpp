/*
 * Serves /metrics and /ready over HTTP on a listener of its own. AdminService is a thin handle:
 * the acceptor, the stop flag and the open sessions live in Shared, which pending handlers and
 * sessions keep alive after the handle is gone. Start binds and posts the first Accept, which
 * re-arms itself after each connection. Each AdminSession then alternates Read and Answer on its
 * own strand until an error, a request without keep-alive or a stop ends it. Stop may come from
 * another thread, so it sets an atomic flag and posts the closing of the acceptor to its strand.
 */
#include "server/admin/admin_service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <charconv>
#include <mutex>
#include <unordered_map>

#include "server/listener.h"
#include "server/log.h"
#include "server/metrics/metrics.h"

namespace qv::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

std::optional<HostPort> ParseHostPort(const std::string& text) {
  HostPort out;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    out.host = text.substr(1, close - 1);
    rest = std::string_view(text).substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    // Exactly one colon is allowed without brackets; "::1:9464" is refused because its host and
    // port cannot be told apart.
    if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
    out.host = text.substr(0, colon);
    rest = std::string_view(text).substr(colon + 1);
  }
  unsigned port = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  // from_chars stops at the first non-digit, so "94x" is caught by comparing `end`. 70000 fits an
  // unsigned and is caught by the range test, which must come before the narrowing cast.
  if (out.host.empty() || rest.empty() || ec != std::errc() || end != rest.data() + rest.size() ||
      port > 65535)
    return std::nullopt;
  out.port = static_cast<std::uint16_t>(port);
  return out;
}

namespace {
// A scraper or a load balancer's probe; nothing else should be here.
constexpr std::size_t kMaxConnections = 64;
// Set once per request, before the read, and not renewed for the write, so it covers the idle
// wait, the request and its answer together.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
}  // namespace

class AdminSession;

struct AdminService::Shared : std::enable_shared_from_this<AdminService::Shared> {
  Shared(net::io_context& io, std::function<bool()> ready)
      : io(io), ready(std::move(ready)), acceptor(net::make_strand(io)) {}

  net::io_context& io;
  std::function<bool()> ready;
  tcp::acceptor acceptor;
  std::uint16_t port = 0;
  // Set by Stop and read on the acceptor's and the sessions' strands, hence atomic.
  std::atomic<bool> stopped{false};
  OpenSessions<AdminSession> sessions;

  void Accept();
};

// No one owns a session: each pending handler holds a shared_ptr to it, so it is destroyed once a
// handler returns without starting another operation, and the destructor takes it off the list.
class AdminSession : public std::enable_shared_from_this<AdminSession> {
 public:
  AdminSession(tcp::socket socket, std::shared_ptr<AdminService::Shared> shared)
      : stream(std::move(socket)), shared(std::move(shared)) {}
  ~AdminSession() {
    shared->sessions.Remove(this);
  }

  // Separate from the constructor because weak_from_this and shared_from_this work only once a
  // shared_ptr owns the object.
  void Begin() {
    shared->sessions.Add(this, weak_from_this());
    net::dispatch(stream.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  // Posted to the session's strand, since the stream may be in use there. Closing makes a pending
  // read or write finish with an error, which ends the session.
  void Close() {
    net::post(stream.get_executor(), [self = shared_from_this()] { self->stream.close(); });
  }

 private:
  void Read() {
    // Catches a session accepted just as Stop ran; starting no read lets it go.
    if (shared->stopped) return;
    // A parser reads one message only, so each request gets a new one. `buffer` is kept, as it may
    // already hold the start of the next request.
    parser.emplace();
    parser->header_limit(8192);
    parser->body_limit(4096);
    stream.expires_after(kIdleTimeout);
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       // A timeout, a closed peer and a request over the limits all end here,
                       // without an answer.
                       if (ec) return self->stream.close();
                       self->Answer(self->parser->get());
                     });
  }

  void Answer(const http::request<http::string_body>& req) {
    auto start = std::chrono::steady_clock::now();
    std::string_view target(req.target().data(), req.target().size());
    // Without a '?' find gives npos and the whole target stays; "/metrics?x=1" becomes "/metrics".
    target = target.substr(0, target.find('?'));
    // The response is a member because async_write needs it until the write completes. It is reset
    // so that headers such as Allow do not carry over to the next answer on the connection.
    response = {};
    response.version(req.version());
    // Unknown paths and refused methods share this one label, so request text never becomes a
    // metrics label.
    std::string route = "admin/other";
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      Plain(http::status::method_not_allowed, "only GET here\n");
      response.set(http::field::allow, "GET, HEAD");
    } else if (target == "/metrics") {
      route = "admin/metrics";
      response.result(http::status::ok);
      response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
      response.body() = metrics::Exposition();
    } else if (target == "/ready") {
      route = "admin/ready";
      // An empty callback counts as not ready; calling it would throw.
      bool ready = shared->ready && shared->ready();
      Plain(ready ? http::status::ok : http::status::service_unavailable,
            ready ? "ready\n" : "not ready\n");
    } else {
      Plain(http::status::not_found, "not found: /metrics and /ready are here\n");
    }
    response.keep_alive(req.keep_alive() && !shared->stopped);
    response.prepare_payload();
    // Must follow prepare_payload, which takes Content-Length from the body: HEAD /ready announces
    // 6 bytes for "ready\n" and sends none.
    if (req.method() == http::verb::head) response.body().clear();
    metrics::ObserveHttp(route, response.result_int(), std::chrono::steady_clock::now() - start);
    http::async_write(stream, response,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec || !self->response.keep_alive()) {
                          beast::error_code ignored;
                          self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->Read();
                      });
  }

  void Plain(http::status status, std::string body) {
    response.result(status);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::move(body);
  }

  beast::tcp_stream stream;
  std::shared_ptr<AdminService::Shared> shared;
  // The limit of 16384 bytes leaves room for the largest header and body together, 8192 + 4096 =
  // 12288.
  beast::flat_buffer buffer{16384};
  std::optional<http::request_parser<http::string_body>> parser;
  http::response<http::string_body> response;
};

// One accept is pending at a time. Every branch except stopping reaches the call at the end; a
// path that skipped it would end accepting for good. A connection over the limit is closed without
// an answer.
void AdminService::Shared::Accept() {
  acceptor.async_accept(net::make_strand(io),
                        [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                          if (ec == net::error::operation_aborted || self->stopped) return;
                          if (ec) {
                            QVS_LOG_LIMITED(Warning, "admin: accept failed: " << ec.message());
                          } else if (self->sessions.Count() >= kMaxConnections) {
                            beast::error_code ignored;
                            socket.close(ignored);
                          } else {
                            std::make_shared<AdminSession>(std::move(socket), self)->Begin();
                          }
                          self->Accept();
                        });
}

AdminService::AdminService(net::io_context& io, std::function<bool()> ready)
    : shared(std::make_shared<Shared>(io, std::move(ready))) {}

AdminService::~AdminService() { Stop(); }

bool AdminService::Start(const std::string& host, std::uint16_t port, std::string& error) {
  auto& acceptor = shared->acceptor;
  if (auto failed = Listen(acceptor, host, port); !failed.empty()) {
    error = "admin listener (adminAddress): " + failed;
    return false;
  }
  beast::error_code ec;
  // Read back from the socket, so with port 0 Port() gives the one the system chose.
  shared->port = acceptor.local_endpoint(ec).port();
  net::post(acceptor.get_executor(), [s = shared] { s->Accept(); });
  return true;
}

std::uint16_t AdminService::Port() const { return shared->port; }

void AdminService::Stop() {
  // Only the first call gets past the exchange, so the destructor may follow an explicit Stop. The
  // flag is set before anything closes, so handlers that run meanwhile already see it.
  if (shared->stopped.exchange(true)) return;
  net::post(shared->acceptor.get_executor(), [s = shared] {
    beast::error_code ignored;
    s->acceptor.close(ignored);
  });
  shared->sessions.CloseAll();
}

}  // namespace qv::server
