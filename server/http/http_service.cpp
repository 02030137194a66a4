/*
 * Serves the game's HTTP side: rankings, renaming, daily shares, a share page, the web build and
 * the hand-over of game WebSockets. HttpService::Shared holds what outlasts one connection, such
 * as the acceptor, the counters and the rank batchers, while an admitted socket becomes a Session
 * on its own strand. A session reads a header and a body, dispatches by path, replies, and reads
 * again if the connection is kept. Storage work is queued to a worker, and its answer comes back
 * on the session's strand. Pending handlers own the session, which ends when none is left.
 */
#include "server/http/http_service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/http/http_text.h"
#include "server/http/share_page.h"
#include "server/http/static_files.h"
#include "server/listener.h"
#include "server/log.h"
#include "server/metrics/metrics.h"
#include "server/storage/storage_worker.h"

namespace qv::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::ordered_json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Routes ending in a slash are matched as prefixes, with their arguments in the rest of the path;
// the others must match the whole path.
constexpr std::string_view kRankScore = "/game-api/api/rank/score/";
constexpr std::string_view kRankPk = "/game-api/api/rank/pk/";
constexpr std::string_view kRename = "/game-api/api/user/rename";
constexpr std::string_view kHealth = "/game-api/health";
constexpr std::string_view kSharePage = "/Flintfolk/shareDownloadPage";
constexpr std::string_view kGameGateway = "/game-ws";
constexpr std::string_view kPlay = "/play/";

// The web game needs its own scripts, wasm compiled from its own origin and the
// game's WebSocket on the same host; nothing else may load or run.
constexpr const char* kPlayPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr const char* kNoWebBuildPage = R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quivra: no web build here</title></head>
<body>
<h1>The web game is not installed on this server</h1>
<p>Build it (the web build's command in the project's README), then either put its
<code>play/</code> folder beside the <code>quivra-server</code> program, set
<code>http.webRoot</code> in <code>quivra-server.json</code>, or start the server with
<code>--web-root DIR</code>.</p>
</body>
</html>
)";

// Player-facing reasons; the game shows them after its own failure text.
constexpr const char* kBadParameter = "请求参数错误";
constexpr const char* kNotFound = "接口不存在";
constexpr const char* kBadMethod = "请求方法不支持";
constexpr const char* kServerError = "服务器内部错误，请稍后再试";
constexpr const char* kUnknownUser = "用户不存在";

// Writes compact JSON; bytes that are not valid UTF-8 are replaced instead of raising an
// exception.
std::string Dump(const Json& body) {
  // Stored nicknames are valid UTF-8, but a reply must never throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Starts from no-store; routes whose reply may be cached overwrite that header afterwards. The
// version given here is replaced in Send by the request's own.
Response MakeResponse(http::status status, const std::string& contentType, std::string body) {
  Response res{status, 11};
  res.set(http::field::server, "quivra-server");
  res.set(http::field::content_type, contentType);
  res.set("X-Content-Type-Options", "nosniff");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::move(body);
  return res;
}

Response JsonReply(http::status status, const Json& body) {
  return MakeResponse(status, "application/json; charset=utf-8", Dump(body));
}

// The API's envelope: members in exactly this order, the game reads "msg" by position.
Response Envelope(int code, std::string_view msg, Json data = nullptr) {
  // Json is the ordered variant, which keeps insertion order. The plain type would sort the
  // members by name, giving code, data, msg.
  Json body;
  body["code"] = code;
  body["msg"] = msg;
  body["data"] = std::move(data);
  // The code in the body doubles as the HTTP status, so it has to be a valid one.
  return JsonReply(static_cast<http::status>(code), body);
}

// The share service's error reply: exactly two members, which is how the game tells an error.
Response ShareError(int state, std::string_view msg) {
  Json body;
  body["state"] = state;
  body["msg"] = msg;
  return JsonReply(static_cast<http::status>(state), body);
}

// share picks the shape of the body, since share clients read state and msg where the other routes
// have code, msg and data.
Response MethodNotAllowed(std::string_view allow, bool share) {
  Response res = share ? ShareError(405, kBadMethod) : Envelope(405, kBadMethod);
  res.set(http::field::allow, std::string(allow));
  return res;
}

// Win rate in percent with two decimals, rounded half up, computed exactly.
std::string WinRate(std::int64_t victories, std::int64_t count) {
  if (count <= 0) return "0.00";
  // Adding count before dividing by twice the count adds one half, so the integer division rounds
  // half up. For 2 wins in 3 games: (40000 + 3) / 6 = 6667, printed as 66.67.
  std::int64_t hundredths = (victories * 20000 + count) / (2 * count);
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return text;
}

Json ScoreJson(const ScoreEntry& e) {
  Json j;
  j["nickname"] = e.nickname;
  j["score"] = e.score;
  return j;
}

Json PkJson(const PkEntry& e) {
  Json j;
  j["nickname"] = e.nickname;
  j["pkCount"] = e.pkCount;
  j["pkVictory"] = e.pkVictory;
  j["pkDefeat"] = e.pkDefeat;
  j["pkWin"] = WinRate(e.pkVictory, e.pkCount);
  return j;
}

// Gives at least one part: empty text yields one empty part, and "a/b/" yields three, the last one
// empty. The parts are views into text and live no longer than it does.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Floor division, so that times before the epoch still land on the right day.
std::int64_t DayNumber(std::chrono::system_clock::time_point now, int utcOffsetMinutes) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // With an offset of 480 minutes, 16:00 UTC on the first day is 57600 + 28800 = 86400 seconds,
  // which is already day 1.
  std::int64_t local = seconds + std::int64_t(utcOffsetMinutes) * 60;
  std::int64_t day = local / 86400;
  // Integer division rounds toward zero: a local time of -1 second gives 0 with remainder -1, and
  // this step makes it day -1.
  if (local % 86400 < 0) --day;
  return day;
}

// Ranking requests that arrive while one is waiting for the storage worker
// join it: the list is read once for the whole batch and each caller's own
// rank on its own. Under load that nearly halves the worker's cost per
// request, and every answer is as fresh as the moment its batch ran.
template <class Entry>
class RankBatcher {
 public:
  struct Result {
    std::shared_ptr<const std::string> listJson;  // the "rankList" array, written once per batch
    std::optional<Entry> mine;
  };
  using Deliver = std::function<void(std::optional<Result>)>;
  using ListQuery = std::vector<Entry> (Storage::*)(int);
  using RankQuery = std::optional<Entry> (Storage::*)(const std::string&);
  using EntryJson = Json (*)(const Entry&);

  RankBatcher(ListQuery list, RankQuery rank, EntryJson toJson)
      : listQuery(list), rankQuery(rank), toJson(toJson) {}

  /// `uid` empty: no own entry. `deliver` runs on `replyOn`.
  void Request(StorageWorker& storage, net::any_io_executor io, int n, std::string uid,
               net::any_io_executor replyOn, Deliver deliver) {
    std::shared_ptr<Batch> batch;
    bool submit = false;
    {
      std::lock_guard lock(mutex);
      // The first caller opens a batch and becomes the one that submits the job; later callers
      // only add themselves, until the worker takes the batch.
      if (!open) open = std::make_shared<Batch>(), submit = true;
      batch = open;
      batch->waiting.push_back({n, std::move(uid), std::move(replyOn), std::move(deliver)});
    }
    // The lock has been released by now, because the job and its completion handler both take the
    // same mutex.
    if (!submit) return;
    // `this` outlives the job: the batch's callers hold the service's state.
    storage.Submit(
        [this, batch](Storage& s) {
          {
            std::lock_guard lock(mutex);
            // Closing the batch and taking its callers happen under one lock, so a caller arriving
            // now opens a new batch instead of joining one whose reads have begun and being left
            // without an answer.
            if (open == batch) open.reset();
            batch->taken = std::move(batch->waiting);
          }
          int most = 0;
          // One read of the longest list asked for serves the whole batch: for requests of 10, 50
          // and 20 rows it reads 50, and the shorter lists are cut from its front.
          for (const auto& w : batch->taken) most = std::max(most, w.n);
          batch->list = (s.*listQuery)(most);
          // mine runs parallel to taken by index. The slot of a caller without a uid stays empty
          // and costs no query.
          batch->mine.resize(batch->taken.size());
          for (std::size_t i = 0; i < batch->taken.size(); ++i)
            if (!batch->taken[i].uid.empty()) batch->mine[i] = (s.*rankQuery)(batch->taken[i].uid);
          // The value itself says nothing; the completion handler only looks at whether there is
          // one.
          return true;
        },
        io,
        [this, batch, toJson = toJson](std::optional<bool> ran) {
          if (!ran) {
            // Refused for a full queue, the job never took its callers: they fail here.
            std::lock_guard lock(mutex);
            if (open == batch) open.reset();
            for (auto& w : batch->waiting) batch->taken.push_back(std::move(w));
            batch->waiting.clear();
          }
          // Callers who asked for the same number of rows share one text, so the list is turned
          // into JSON once per distinct n.
          std::map<int, std::shared_ptr<const std::string>> lists;
          for (std::size_t i = 0; i < batch->taken.size(); ++i) {
            auto& w = batch->taken[i];
            std::optional<Result> result;
            if (ran) {
              auto& text = lists[w.n];
              // Looking up a new n put a null pointer into the map, which marks a text not written
              // yet.
              if (!text) {
                Json list = Json::array();
                // The ranking may hold fewer rows than were asked for.
                std::size_t count = std::min<std::size_t>(w.n, batch->list.size());
                for (std::size_t k = 0; k < count; ++k) list.push_back(toJson(batch->list[k]));
                text = std::make_shared<const std::string>(Dump(list));
              }
              result = Result{text, batch->mine[i]};
            }
            // The callers' sessions live on different strands, so each delivery is posted to its
            // caller's own executor. Calling deliver right here would touch a session from outside
            // its strand.
            net::post(w.replyOn,
                      [deliver = std::move(w.deliver), result = std::move(result)]() mutable {
                        deliver(std::move(result));
                      });
          }
        });
  }

 private:
  struct Waiting {
    int n;
    std::string uid;
    net::any_io_executor replyOn;
    Deliver deliver;
  };
  // Belongs first to the callers, then to the job, then to the completion handler. list and mine
  // are written by the job and read only after it, so they need no lock.
  struct Batch {
    std::vector<Waiting> waiting;  // under `mutex` until the job takes it
    std::vector<Waiting> taken;    // the worker's, then the reply's
    std::vector<Entry> list;
    std::vector<std::optional<Entry>> mine;
  };

  const ListQuery listQuery;
  const RankQuery rankQuery;
  const EntryJson toJson;
  std::mutex mutex;  // guards `open`: requests come from every io thread, jobs from the worker
  std::shared_ptr<Batch> open;
};

}  // namespace

// Held through shared pointers by the service, its sessions and the pending handlers, so it can
// outlive the HttpService object. The io context and the storage worker are plain references and
// must live longer still.
struct HttpService::Shared : std::enable_shared_from_this<HttpService::Shared> {
  // files is built from this->config because the parameter of the same name has been moved from by
  // then. This relies on config being declared before files.
  Shared(net::io_context& io, StorageWorker& storage, HttpConfig config, Clock clock, ContextPicker sockets)
      : io(io),
        sockets(std::move(sockets)),
        storage(storage),
        config(std::move(config)),
        clock(std::move(clock)),
        acceptor(net::make_strand(io)),
        files(this->config.webRoot) {}

  net::io_context& io;
  ContextPicker sockets;
  StorageWorker& storage;
  const HttpConfig config;
  const Clock clock;
  // Sessions read this without a lock, so it has to be set before Start.
  TimingObserver observer;
  tcp::acceptor acceptor;  // touched on its strand only, once accepting
  std::atomic<std::uint16_t> port{0};
  // Goes from false to true once. From then on no new request is read, replies no longer keep
  // their connection, and the accept loop ends.
  std::atomic<bool> stopped{false};
  std::atomic<std::size_t> connections{0};
  OpenSessions<Session> sessions;
  std::mutex mutex;  // guards `perAddress`: sessions come and go on their own strands
  std::unordered_map<std::string, std::size_t> perAddress;
  RankBatcher<ScoreEntry> scoreRanks{&Storage::ScoreRanking, &Storage::ScoreRankOf, &ScoreJson};
  RankBatcher<PkEntry> pkRanks{&Storage::PkRanking, &Storage::PkRankOf, &PkJson};
  StaticFiles files;
  GameGateway gateway;  // set before Start, or the gateway path is not found

  void Accept();
  /// Counts a connection from `address`; false (nothing counted) when it has its share already.
  bool Admit(const std::string& address) {
    std::lock_guard lock(mutex);
    std::size_t& count = perAddress[address];
    // With a limit of 100, the hundredth open connection finds a count of 99 and is admitted; the
    // next one finds 100 and is refused.
    if (count >= config.maxConnectionsPerAddress) return false;
    ++count;
    return true;
  }
  void Release(const std::string& address) {
    std::lock_guard lock(mutex);
    auto it = perAddress.find(address);
    // Dropping the entry at zero keeps the map to addresses with open connections; otherwise it
    // would grow with each new address.
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
  }
};

// Handles one request at a time: the next read starts only after the reply is written, so plain
// fields can hold the state of the current request. The handlers run on the stream's strand, so
// these fields need no lock.
class HttpService::Session : public std::enable_shared_from_this<HttpService::Session> {
 public:
  /// `address` has been admitted (Shared::Admit); the session releases it.
  Session(tcp::socket socket, std::shared_ptr<Shared> shared, std::string address)
      : stream(std::move(socket)),
        shared(std::move(shared)),
        address(std::move(address)),
        buffer(this->shared->config.maxHeaderBytes + this->shared->config.maxBodyBytes + 4096) {
    ++this->shared->connections;
    metrics::Get().httpConnections.Increment();
  }

  // Gives back what the constructor and Admit counted, so one admission must lead to exactly one
  // Session.
  ~Session() {
    --shared->connections;
    shared->Release(address);
    metrics::Get().httpConnections.Decrement();
    shared->sessions.Remove(this);
  }

  // Separate from the constructor, because weak_from_this and shared_from_this work only once a
  // shared pointer owns the session.
  void Begin() {
    shared->sessions.Add(this, weak_from_this());
    net::dispatch(stream.get_executor(), [self = shared_from_this()] { self->ReadHeader(false); });
  }

  // May be called from another thread, since the work is posted to the strand. Closing makes
  // pending operations fail, and their handlers then let go of the session.
  void Close() {
    net::post(stream.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->stream.close();
    });
  }

 private:
  /// `kept`: the connection has answered a request and waits for its next one.
  void ReadHeader(bool kept) {
    // Starting no operation leaves no handler to own the session, so it ends here and its socket
    // closes with it.
    if (shared->stopped) return;
    // A parser takes a single message, so each request gets a fresh one, and its limits are set
    // before any byte is parsed.
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(shared->config.maxHeaderBytes));
    parser->body_limit(shared->config.maxBodyBytes);
    // One deadline covers the wait for the request and all of its bytes, so a
    // client that trickles them is cut off like one that sends nothing. A kept-alive
    // connection waits only as long as it may stay idle.
    int seconds = kept ? std::min(shared->config.keepAliveIdleSeconds, shared->config.readTimeoutSeconds)
                       : shared->config.readTimeoutSeconds;
    // With the default settings this is 15 seconds on a new connection and min(5, 15) = 5 seconds
    // on a kept one.
    stream.expires_after(std::chrono::seconds(seconds));
    http::async_read_header(
        stream, buffer, *parser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    auto& header = parser->get();
    // Such a client holds its body back until it is told to go on. Without this interim answer
    // both sides would wait for each other. If the parser is already done, there is no body to ask
    // for.
    if (beast::iequals(header[http::field::expect], "100-continue") && !parser->is_done()) {
      // Kept as a member because the write refers to the message until its handler runs.
      cont.emplace(http::status::continue_, header.version());
      http::async_write(stream, *cont,
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return self->stream.close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->OnReadError(ec);
                       // Moves the request out of the parser, which is not touched again until
                       // ReadHeader replaces it.
                       self->Dispatch(self->parser->release());
                     });
  }

  void OnReadError(beast::error_code ec) {
    // The peer ended the connection between two requests, the normal end of a kept one. There is
    // nothing to answer, so only the sending side is shut in return.
    if (ec == http::error::end_of_stream || ec == net::error::eof) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    if (ec == beast::error::timeout || ec == net::error::operation_aborted) {
      stream.close();
      return;
    }
    // A bad request still gets an answer, then the connection ends: after a
    // parse error there is no telling where the next request would start.
    if (ec == http::error::body_limit) {
      QVS_LOG_LIMITED(Info,
                      "http: refused a body over " << shared->config.maxBodyBytes << " bytes");
      // The start time is left empty because Dispatch has not run for this request, and started
      // could still hold the time of an earlier one. The connection is not kept, as the rest of
      // the body may still be arriving.
      return Send(Envelope(413, "请求内容过大"), false, "refused", {});
    }
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      QVS_LOG_LIMITED(Info,
                      "http: refused a header over " << shared->config.maxHeaderBytes << " bytes");
      return Send(Envelope(431, "请求头过大"), false, "refused", {});
    }
    // Comparing categories catches every error of the HTTP parser, not just bad_method. Errors
    // from elsewhere, such as a reset socket, fall through to the plain close at the end.
    if (ec.category() == http::make_error_code(http::error::bad_method).category() ||
        ec == http::error::partial_message) {
      // The stream ended in the middle of a request, so there is no whole request to answer.
      if (ec == http::error::partial_message) {
        stream.close();
        return;
      }
      QVS_LOG_LIMITED(Info, "http: malformed request: " << ec.message());
      return Send(Envelope(400, kBadParameter), false, "refused", {});
    }
    stream.close();
  }

  using Clock = std::chrono::steady_clock;

  // Routes by path first and by method second, so a known path with the wrong method gets a 405
  // with an Allow header, while an unknown path gets a 404.
  void Dispatch(Request&& req) {
    started = Clock::now();
    version = req.version();
    keepAlive = req.keep_alive();
    head = req.method() == http::verb::head;
    // Cleared because the previous request on this connection may have set it, and its language
    // must not colour this one's refusals.
    lang.clear();
    // path and query are views into req, which is gone once this call returns. A handler that
    // needs them later has to copy them.
    std::string_view target(req.target().data(), req.target().size());
    std::size_t q = target.find('?');
    std::string_view path = target.substr(0, q);
    std::string_view query =
        q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    const bool get = req.method() == http::verb::get;
    const bool post = req.method() == http::verb::post;
    const std::string& share = shared->config.shareBasePath;

    if (path.starts_with(kRankScore) || path.starts_with(kRankPk)) {
      if (!get) return Reply(MethodNotAllowed("GET", false), "refused");
      bool score = path.starts_with(kRankScore);
      return Ranking(score, path.substr(score ? kRankScore.size() : kRankPk.size()));
    }
    if (path == kRename) {
      if (!post) return Reply(MethodNotAllowed("POST", false), "refused");
      return Rename(req);
    }
    // An unknown endpoint under the base path falls through to the routes below instead of ending
    // here, so a base path that overlaps them, such as "/", does not hide them.
    if (path.starts_with(share) && path.size() > share.size()) {
      std::string_view endpoint = path.substr(share.size());
      if (endpoint == "findUserTodayShareInfo" || endpoint == "shareResult") {
        if (!post) return Reply(MethodNotAllowed("POST", true), "refused");
        return ShareEndpoint(req, endpoint == "shareResult");
      }
    }
    if (path == kSharePage) {
      if (!get) return Reply(MethodNotAllowed("GET", false), "refused");
      auto accept = req[http::field::accept_language];
      return SharePage(query, std::string_view(accept.data(), accept.size()));
    }
    if (path.starts_with(kShareAssetPath)) {
      if (!get) return Reply(MethodNotAllowed("GET", false), "refused");
      const ShareAsset* asset = FindShareAsset(path.substr(kShareAssetPath.size()));
      if (!asset) return Reply(Envelope(404, kNotFound), "refused");
      Response res = MakeResponse(http::status::ok, "image/svg+xml", std::string(asset->svg));
      // Replaces the no-store of MakeResponse: an asset may be cached for a day.
      res.set(http::field::cache_control, "public, max-age=86400");
      return Reply(std::move(res), "asset");
    }
    if (path == kGameGateway) return Upgrade(std::move(req));
    // True only for "/play", one character shorter than kPlay and a prefix of it. The redirect
    // adds the slash, without which the page's relative links would resolve one level too high,
    // and keeps the query: "/play?x=1" leads to "/play/?x=1".
    if (path.size() + 1 == kPlay.size() && kPlay.starts_with(path)) {
      if (!get && !head) return Reply(MethodNotAllowed("GET, HEAD", false), "refused");
      Response res = MakeResponse(http::status::moved_permanently, "text/plain; charset=utf-8", "");
      res.set(http::field::location, std::string(kPlay) + (q == std::string_view::npos ? "" : "?") +
                                         std::string(query));
      return Reply(std::move(res), "play");
    }
    if (path.starts_with(kPlay)) {
      if (!get && !head) return Reply(MethodNotAllowed("GET, HEAD", false), "refused");
      return Play(req, path.substr(kPlay.size()));
    }
    if (path == kHealth) {
      if (!get) return Reply(MethodNotAllowed("GET", false), "refused");
      return Reply(Envelope(200, "success", "ok"), "health");
    }
    return Reply(Envelope(404, kNotFound), "refused");
  }

  // GET /game-ws: the game service over a WebSocket. A browser always names the
  // page that opens it; a page of another site must not play as its visitor.
  void Upgrade(Request&& req) {
    if (req.method() != http::verb::get) return Reply(MethodNotAllowed("GET", false), "refused");
    if (!beast::websocket::is_upgrade(req)) {
      Response res = Envelope(426, kBadParameter);
      res.set(http::field::upgrade, "websocket");
      return Reply(std::move(res), "refused");
    }
    auto origin = req[http::field::origin];
    // Only a request that carries the header is checked; clients other than browsers may leave it
    // out.
    if (req.count(http::field::origin) &&
        !OriginAllowed(std::string_view(origin.data(), origin.size()), req[http::field::host])) {
      // The client chooses this text, so no more than 100 characters of it reach the log.
      QVS_LOG_LIMITED(Warning, "http: refused a game WebSocket from origin "
                                   << std::string_view(origin.data(), std::min<std::size_t>(origin.size(), 100)));
      return Reply(MakeResponse(http::status::forbidden, "text/plain; charset=utf-8", "origin not allowed\n"),
                   "refused");
    }
    if (!shared->gateway || shared->stopped) return Reply(Envelope(404, kNotFound), "refused");
    beast::error_code ec;
    // Read while the stream still has its socket. A peer that has already gone has no address, and
    // the connection is dropped.
    auto remote = stream.socket().remote_endpoint(ec);
    if (ec) return stream.close();
    // The deadline is lifted before the socket leaves the stream. No further read is started here,
    // so the session ends after the hand-over and its destructor gives back the connection's place
    // in both counts; the game connection is no longer limited by them.
    stream.expires_never();
    if (shared->observer) shared->observer("game-ws", Clock::now() - started);
    shared->gateway(stream.release_socket(), std::move(req), remote.address().to_string());
  }

  // The page's own origin (scheme aside: a TLS proxy in front turns http into
  // https) or one the settings list.
  bool OriginAllowed(std::string_view origin, beast::string_view hostField) const {
    auto same = [](std::string_view a, std::string_view b) {
      return beast::iequals(beast::string_view(a.data(), a.size()), beast::string_view(b.data(), b.size()));
    };
    std::string_view host(hostField.data(), hostField.size());
    // Listed origins are compared as a whole, scheme included, and without regard to case.
    for (const auto& allowed : shared->config.allowedOrigins)
      if (same(allowed, origin)) return true;
    std::size_t scheme = origin.find("://");
    if (scheme == std::string_view::npos || host.empty()) return false;
    std::string_view name = origin.substr(0, scheme);
    if (name != "http" && name != "https") return false;
    return same(origin.substr(scheme + 3), host);
  }

  // GET/HEAD /play/…: the web build's files.
  void Play(const Request& req, std::string_view rest) {
    if (!shared->files.Present()) {
      Response res = MakeResponse(http::status::not_found, "text/html; charset=utf-8", kNoWebBuildPage);
      res.set("Content-Security-Policy", "default-src 'none'");
      return Reply(std::move(res), "play");
    }
    auto accept = req[http::field::accept_encoding];
    auto file = shared->files.Find(rest, std::string_view(accept.data(), accept.size()));
    if (!file) return Reply(MakeResponse(http::status::not_found, "text/plain; charset=utf-8", "not found\n"), "play");
    auto match = req[http::field::if_none_match];
    // An absent header reads as an empty string, so its presence is tested separately before the
    // tags are compared.
    const bool fresh = req.count(http::field::if_none_match) &&
                       EtagMatches(std::string_view(match.data(), match.size()), file->etag);
    Response res = MakeResponse(fresh ? http::status::not_modified : http::status::ok, file->contentType,
                                fresh ? std::string() : *file->body);
    // There is no content to describe in a 304. The tag and the caching headers below are still
    // sent, so the client can renew its stored copy.
    if (fresh) res.erase(http::field::content_type);
    res.set(http::field::etag, file->etag);
    res.set(http::field::cache_control, file->cacheControl);
    if (!file->contentEncoding.empty()) res.set(http::field::content_encoding, file->contentEncoding);
    if (file->varies) res.set(http::field::vary, "Accept-Encoding");
    res.set("Content-Security-Policy", kPlayPolicy);
    res.set("Cross-Origin-Resource-Policy", "same-origin");
    Reply(std::move(res), "play");
  }

  // GET …/rank/score/{UID}/{n} and …/rank/pk/{UID}/{n}.
  void Ranking(bool score, std::string_view rest) {
    auto parts = Split(rest, '/');
    // Exactly two parts are wanted: "U/10" passes, while "U/10/" splits into three and is a 404.
    if (parts.size() != 2) return Reply(Envelope(404, kNotFound), "refused");
    auto uid = PercentDecode(parts[0], false);
    if (!uid || (*uid != "0" && !IsUidShape(*uid)))
      return Reply(Envelope(400, "用户标识无效"), "refused");
    // The digit check comes first because stoi throws on text that is not a number. The bounds
    // then refuse "0" and "101".
    if (!IsDigits(parts[1], 1, 3) || std::stoi(std::string(parts[1])) < 1 ||
        std::stoi(std::string(parts[1])) > 100)
      return Reply(Envelope(400, "排行榜条数须为1到100"), "refused");
    const int n = std::stoi(std::string(parts[1]));
    // "0" is what the game sends before it has an identity: no own entry.
    const bool anonymous = *uid == "0";
    auto self = shared_from_this();
    // An empty uid tells the batcher to look up no rank of its own for this caller.
    std::string caller = anonymous ? std::string() : *uid;
    if (score) {
      // The batch completes on the shared io context, while the stream's executor brings this
      // caller's answer back to the session's strand. The handler's self also keeps the session,
      // and through it the batcher, alive until then.
      shared->scoreRanks.Request(shared->storage, shared->io.get_executor(), n, std::move(caller),
                                 stream.get_executor(),
                                 [self](std::optional<RankBatcher<ScoreEntry>::Result> r) {
                                   self->RankingReply(std::move(r), &ScoreJson, "rank/score");
                                 });
    } else {
      shared->pkRanks.Request(shared->storage, shared->io.get_executor(), n, std::move(caller),
                              stream.get_executor(),
                              [self](std::optional<RankBatcher<PkEntry>::Result> r) {
                                self->RankingReply(std::move(r), &PkJson, "rank/pk");
                              });
    }
  }

  template <class Result, class Entry>
  void RankingReply(std::optional<Result> r, Json (*toJson)(const Entry&), std::string_view route) {
    if (!r) return Reply(Envelope(500, kServerError), route);
    std::string mine = "null";
    // Stays null for an anonymous caller and for one the ranking has no entry for.
    if (r->mine) {
      Json j = toJson(*r->mine);
      // Only the caller's own entry carries a rank, added last; in the list the position says it.
      j["rank"] = r->mine->rank;
      mine = Dump(j);
    }
    // The envelope written by hand around the batch's list, in the same member order.
    std::string body;
    // The fixed text around the two parts is 59 characters long, so 64 spare bytes avoid a second
    // allocation.
    body.reserve(r->listJson->size() + mine.size() + 64);
    body += R"({"code":200,"msg":"success","data":{"rankList":)";
    body += *r->listJson;
    body += R"(,"myRank":)";
    body += mine;
    body += "}}";
    Reply(MakeResponse(http::status::ok, "application/json; charset=utf-8", std::move(body)),
          route);
  }

  // The body of a form POST, or nullopt (a reply has then been sent).
  std::optional<FormFields> Form(const Request& req, bool share) {
    auto field = req[http::field::content_type];
    std::string_view type(field.data(), field.size());
    // A request without a content type is taken as a form. Parameters after the semicolon, such as
    // a charset, and spaces before it are ignored.
    if (!type.empty()) {
      std::string_view base = type.substr(0, type.find(';'));
      while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
      if (!beast::iequals(beast::string_view(base.data(), base.size()),
                          "application/x-www-form-urlencoded")) {
        Reply(share ? ShareError(415, "不支持的内容类型") : Envelope(415, "不支持的内容类型"),
              "refused");
        return std::nullopt;
      }
    }
    auto fields = ParseForm(req.body());
    if (!fields)
      Reply(share ? ShareError(400, kBadParameter) : Envelope(400, kBadParameter), "refused");
    else {
      // A flag of its own keeps a repeated lang from counting against the caller's fields. The
      // language is stored before the caller checks those, so that its refusals can already use
      // it.
      bool duplicate = false;
      lang = FormValue(*fields, "lang", duplicate).value_or("");
    }
    return fields;
  }

  // POST …/user/rename with clientId and nickname.
  void Rename(const Request& req) {
    auto fields = Form(req, false);
    if (!fields) return;
    bool duplicate = false;
    auto uid = FormValue(*fields, "clientId", duplicate);
    auto nickname = FormValue(*fields, "nickname", duplicate);
    if (duplicate || !uid || !nickname) return Reply(Envelope(400, Say(kBadParameter)), "refused");
    // The nickname is judged before the identity, so a bad one is answered with 400 even when
    // clientId is empty.
    if (auto refusal = NicknameRefusal(*nickname)) return Reply(Envelope(400, Say(*refusal)), "refused");
    // The game sends an empty clientId before it has an identity.
    if (!IsUidShape(*uid)) return Reply(Envelope(404, Say(kUnknownUser)), "refused");
    // The job and its reply run after this call has returned, so they hold copies of the fields
    // they need, and self keeps the session alive.
    auto self = shared_from_this();
    // Stored exactly as sent: the game finds its own ranking row by this text.
    shared->storage.Submit(
        [uid = *uid, nickname = *nickname](Storage& s) { return s.Rename(uid, nickname); },
        stream.get_executor(),
        [self, nickname = *nickname](std::optional<RenameResult> r) {
          if (!r) return self->Reply(Envelope(500, self->Say(kServerError)), "rename");
          switch (*r) {
            case RenameResult::Ok: return self->Reply(Envelope(200, "success", nickname), "rename");
            case RenameResult::UnknownIdentity:
              return self->Reply(Envelope(404, self->Say(kUnknownUser)), "rename");
            case RenameResult::NicknameTaken:
              return self->Reply(Envelope(409, self->Say("该昵称已被使用，请换一个")), "rename");
            case RenameResult::AlreadyRenamed:
              return self->Reply(Envelope(403, self->Say("昵称只能修改一次")), "rename");
          }
          // Reached only for a value that none of the cases names, so that the request still gets
          // its one reply.
          self->Reply(Envelope(500, self->Say(kServerError)), "rename");
        });
  }

  // POST {base}findUserTodayShareInfo and {base}shareResult.
  void ShareEndpoint(const Request& req, bool reward) {
    auto fields = Form(req, true);
    if (!fields) return;
    bool duplicate = false;
    auto userId = FormValue(*fields, "userid", duplicate);
    auto timestamp = FormValue(*fields, "timestamp", duplicate);
    auto token = FormValue(*fields, "token", duplicate);
    auto shareType = FormValue(*fields, "sharetype", duplicate);
    // The game sends the time stamp and token empty; they are checked for
    // shape only, since nothing exists yet that could verify them.
    if (duplicate || !userId || !IsUserId(*userId) || !shareType || !IsDigits(*shareType, 1, 4) ||
        (timestamp && !IsDigits(*timestamp, 0, 20)) || (token && !IsTokenShape(*token)))
      return Reply(ShareError(400, Say(kBadParameter)), "refused");
    // Both conversions throw on text that is not a number or is out of range, so they must stay
    // below the checks above.
    const std::int64_t user = std::stoll(*userId);
    const int type = std::stoi(*shareType);
    auto now = shared->clock ? shared->clock() : std::chrono::system_clock::now();
    // The day is settled before the job is queued, so a share sent just before midnight counts for
    // that day even if the worker gets to it later.
    const std::int64_t day = DayNumber(now, shared->config.utcOffsetMinutes);
    auto self = shared_from_this();
    if (!reward) {
      shared->storage.Submit([user, type, day](Storage& s) { return s.HasShared(user, type, day); },
                             stream.get_executor(),
                             [self](std::optional<bool> shared) {
                               // In this handler shared is the answer of the query and hides the
                               // member of the same name; the service's state has to be reached
                               // through self.
                               if (!shared)
                                 return self->Reply(ShareError(500, self->Say(kServerError)), "share/today");
                               Json body;
                               body["state"] = 0;
                               body["msg"] = "ok";
                               body["isexist"] = *shared ? 1 : 0;
                               self->Reply(JsonReply(http::status::ok, body), "share/today");
                             });
      return;
    }
    // Copied now so that the reply can name the amount without going back to the settings.
    const std::int64_t coins = shared->config.coinsPerShare;
    shared->storage.Submit([user, type, day](Storage& s) { return s.RecordShare(user, type, day); },
                           stream.get_executor(),
                           [self, coins](std::optional<bool> recorded) {
                             if (!recorded)
                               return self->Reply(ShareError(500, self->Say(kServerError)), "share/result");
                             // A false answer means nothing was recorded this time, and the caller
                             // gets a 409. Only a share recorded by this very request is told its
                             // coins.
                             if (!*recorded)
                               return self->Reply(ShareError(409, self->Say("已达今日分享上限")),
                                                  "share/result");
                             Json body;
                             body["state"] = 0;
                             body["msg"] = "ok";
                             body["coincount"] = coins;
                             self->Reply(JsonReply(http::status::ok, body), "share/result");
                           });
  }

  // GET /Flintfolk/shareDownloadPage?userid=N
  void SharePage(std::string_view query, std::string_view acceptLanguage) {
    std::optional<std::string> userId;
    std::string linkLang;
    bool bad = false;
    for (auto part : Split(query, '&')) {
      // Without "=" the whole part is the name and the value counts as empty. An empty query gives
      // one part with an empty name, which is skipped.
      std::size_t eq = part.find('=');
      std::string_view name = part.substr(0, eq);
      if (name == "lang") {
        // A language that cannot be decoded only falls back to an empty one, and the last of
        // several wins; it does not spoil the link as a bad userid does.
        linkLang = PercentDecode(eq == std::string_view::npos ? "" : part.substr(eq + 1), true)
                       .value_or("");
        continue;
      }
      if (name != "userid") continue;
      auto value = PercentDecode(eq == std::string_view::npos ? "" : part.substr(eq + 1), true);
      // A second userid makes the link invalid even if both are equal, and so does one that cannot
      // be decoded.
      if (userId || !value) bad = true;
      userId = value;
    }
    // Chosen before the id is judged, so that the refusal is in the visitor's language too.
    const std::string_view pageLang = SharePageLanguage(linkLang, acceptLanguage);
    if (bad || !userId || !IsUserId(*userId))
      return Reply(Envelope(400, InLanguage("分享链接无效", pageLang)), "refused");
    Response res = MakeResponse(http::status::ok, "text/html; charset=utf-8",
                                ShareDownloadPage(*userId, shared->config.downloadUrl, pageLang));
    // Caches must keep one page per language the browser asks for.
    res.set(http::field::vary, "Accept-Language");
    // The page may load images from its own server and use inline styles; scripts, frames and
    // forms are shut out.
    res.set("Content-Security-Policy",
            "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
    // The page's address contains the user id, and this keeps browsers from passing it on to the
    // places its links lead to.
    res.set("Referrer-Policy", "no-referrer");
    Reply(std::move(res), "share/page");
  }

  // For requests that went through Dispatch, whose keepAlive and start time it uses. Errors found
  // while reading call Send directly.
  void Reply(Response res, std::string_view route) {
    Send(std::move(res), keepAlive, route, started);
  }

  // A refusal in the language the request's form asked for.
  std::string_view Say(std::string_view chinese) const { return InLanguage(chinese, lang); }

  // Replies other than the interim 100 leave through here, once per request: there is a single
  // response member, and a second call would overwrite it while it is being written.
  void Send(Response res, bool keep, std::string_view route,
            std::optional<Clock::time_point> since) {
    if (since && shared->observer) shared->observer(route, Clock::now() - *since);
    // A reply without a start time is still counted, with a duration of zero.
    metrics::ObserveHttp(route, res.result_int(), since ? Clock::now() - *since : Clock::duration{});
    res.version(version);
    // Once the service has stopped, the reply tells the client that the connection ends, whatever
    // the request asked for.
    res.keep_alive(keep && !shared->stopped);
    if (res.result() == http::status::not_modified) {
      // No body and no length: the client keeps what it has.
    } else if (head) {
      // The length the GET would carry, and no body.
      std::size_t length = res.body().size();
      res.body().clear();
      // Set by hand from the length taken before the body was cleared; prepare_payload would now
      // announce zero.
      res.content_length(length);
    } else {
      res.prepare_payload();
    }
    // Moved into the member because the write goes on reading from it after this function has
    // returned.
    response = std::move(res);
    // Gives the write a deadline of its own; otherwise the one set for reading would still apply,
    // and waiting for storage may have used it up.
    stream.expires_after(std::chrono::seconds(shared->config.writeTimeoutSeconds));
    http::async_write(stream, response,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->stream.close();
                        if (!self->response.keep_alive()) {
                          // Only the sending side is shut, which tells the client that the reply
                          // is complete. As no new read is started, the session ends after this.
                          beast::error_code ignored;
                          self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->ReadHeader(true);
                      });
  }

  beast::tcp_stream stream;
  std::shared_ptr<Shared> shared;
  const std::string address;
  // Bounded by both limits plus 4096 bytes, 8192 + 16384 + 4096 = 28672 with the defaults. Bytes
  // of a following request that arrive early stay here for the next ReadHeader.
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  std::optional<http::response<http::empty_body>> cont;
  Response response;  // alive while it is written
  unsigned version = 11;
  bool keepAlive = true;
  bool head = false;  // the request was HEAD: the reply carries no body
  std::string lang;  // the request form's "lang": the language of its refusals
  Clock::time_point started{};
};

// Keeps one accept pending and starts the next after each result, failed and refused ones
// included. A new socket gets its own strand, on the context the picker names or else on the
// service's own.
void HttpService::Shared::Accept() {
  acceptor.async_accept(
      net::make_strand(sockets ? sockets() : io), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        // Returning without another Accept ends the loop and drops its hold on the shared state.
        if (ec == net::error::operation_aborted || self->stopped) return;
        if (ec) {
          QVS_LOG_LIMITED(Warning, "http: accept failed: " << ec.message());
        } else if (self->connections.load() >= self->config.maxConnections) {
          // The count rises only in the Session constructor, called from this handler on the
          // acceptor's strand, so two sockets cannot both pass the test for the last free place.
          QVS_LOG_LIMITED(Warning,
                          "http: connection limit " << self->config.maxConnections << " reached");
          beast::error_code ignored;
          socket.close(ignored);
        } else {
          beast::error_code peerError;
          auto peer = socket.remote_endpoint(peerError);
          std::string address = peerError ? std::string() : peer.address().to_string();
          if (peerError) {
            // Gone before it could be counted.
            beast::error_code ignored;
            socket.close(ignored);
          } else if (!self->Admit(address)) {
            QVS_LOG_LIMITED(Warning, "http: refused a connection from "
                                         << address << ": " << self->config.maxConnectionsPerAddress
                                         << " open from that address");
            beast::error_code ignored;
            socket.close(ignored);
          } else {
            // Lets small replies go out at once instead of waiting to be joined with later data. A
            // failure here is ignored.
            socket.set_option(tcp::no_delay(true), ec);
            // Admit has counted the address by now, and it is the session's destructor that gives
            // the count back.
            std::make_shared<Session>(std::move(socket), self, std::move(address))->Begin();
          }
        }
        self->Accept();
      });
}

HttpService::HttpService(net::io_context& io, StorageWorker& storage, HttpConfig config,
                         Clock clock, ContextPicker sockets)
    : shared(std::make_shared<Shared>(io, storage, std::move(config), std::move(clock), std::move(sockets))) {}

// Stop only sets the shutdown going. Handlers still pending hold the shared state and can finish
// after this object is gone.
HttpService::~HttpService() { Stop(); }

bool HttpService::Start(std::string& error) {
  auto& acceptor = shared->acceptor;
  // Listen reports success as an empty string and otherwise returns the reason.
  if (auto failed = Listen(acceptor, shared->config.address, shared->config.port); !failed.empty()) {
    error = "http: " + failed;
    return false;
  }
  // Read back from the socket, because with a configured port of 0 the system chooses one.
  shared->port = acceptor.local_endpoint().port();
  // From here on the acceptor is used on its strand only, which is why the first accept is started
  // there and Stop posts its close.
  net::dispatch(acceptor.get_executor(), [s = shared] { s->Accept(); });
  QVS_LOG_INFO("http: listening on " << shared->config.address << ":" << shared->port.load());
  return true;
}

std::uint16_t HttpService::Port() const { return shared->port; }

void HttpService::Stop() {
  // The exchange lets only the first call through, so the destructor does nothing after an
  // explicit Stop.
  if (shared->stopped.exchange(true)) return;
  net::post(shared->acceptor.get_executor(), [s = shared] {
    beast::error_code ignored;
    s->acceptor.close(ignored);
  });
  // Runs after stopped is set, so a session that is just finishing a reply does not go on to wait
  // for another request.
  shared->sessions.CloseAll();
}

// Closes the acceptor but leaves stopped false, so open sessions go on answering and may be kept
// alive. The pending accept ends with operation_aborted, which ends the loop.
void HttpService::StopAccepting() {
  net::post(shared->acceptor.get_executor(), [s = shared] {
    beast::error_code ignored;
    s->acceptor.close(ignored);
  });
}

void HttpService::SetGameGateway(GameGateway gateway) { shared->gateway = std::move(gateway); }

void HttpService::SetTimingObserver(TimingObserver observer) {
  shared->observer = std::move(observer);
}

// These are the settings as given: with a port of 0 they still say 0, and Port tells the one in
// use.
const HttpConfig& HttpService::Config() const { return shared->config; }

}  // namespace qv::server
