/*
 * Drives WebRequest through its whole life against local servers and files: build with Get or
 * Post, set limits, Send, wait until done, then read error, status and text. A transport failure
 * fills the error text and leaves the body empty, while an HTTP error status counts as a completed
 * exchange. Most tests poll for completion as a frame loop would; the last one awaits the request
 * from a routine ticked by a World.
 */
#include "engine/net/web_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"
#include "tests/engine/net/loopback_server.h"

namespace qv {
namespace {

using test::HttpExchange;
using test::HttpReply;
using test::HttpServer;
using test::LoopbackServer;

// Polls like a frame loop would; the limit only keeps a broken build from hanging.
bool WaitDone(const WebRequest& req) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!req.isDone() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return req.isDone();
}

// Runs on the server's thread and touches no shared state, so it needs no lock. An unknown target
// gives a 404 with a body, which the error status test relies on.
HttpReply Routes(const HttpExchange& ex) {
  if (ex.target == "/hello") return {200, "hello \xE4\xB8\x96\xE7\x95\x8C"};
  if (ex.target == "/form") return {200, "{\"code\":200}"};
  return {404, "not here"};
}

TEST(WebRequest, GetReturnsStatusAndBody) {
  HttpServer server(Routes);
  auto req = WebRequest::Get(server.Url("/hello"));
  // Get only builds the request; it is not done before it has been sent.
  EXPECT_FALSE(req->IsDone());
  req->Send();
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_EQ(req->text(), "hello 世界");
  // Both sizes count bytes: 6 for "hello " and 3 for each of the two characters, 12 in all.
  EXPECT_EQ(req->data().size(), req->text().size());
  // The server records an exchange before it answers, so a finished request is sure to be in this
  // copy.
  auto got = server.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].target, "/hello");
}

TEST(WebRequest, PostSendsFormFieldsInOrderAndUrlEncoded) {
  HttpServer server(Routes);
  auto req = WebRequest::Post(
      server.Url("/form"),
      {{"clientId", "1234"}, {"nickname", "神射手&Co"}, {"a b", "x=y+z"}, {"empty", ""}});
  req->Send();
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->text(), "{\"code\":200}");
  auto got = server.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].headers["content-type"], "application/x-www-form-urlencoded");
  // Spaces become %20 and not a plus sign, separators inside names and values are escaped (& as
  // %26, = as %3D, + as %2B), and an empty value keeps its equals sign.
  EXPECT_EQ(got[0].body,
            "clientId=1234&nickname=%E7%A5%9E%E5%B0%84%E6%89%8B%26Co&a%20b=x%3Dy%2Bz&empty=");
}

TEST(WebRequest, ErrorStatusIsNotATransportError) {
  HttpServer server(Routes);
  auto req = WebRequest::Get(server.Url("/nowhere"));
  req->Send();
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->responseCode(), 404);
  EXPECT_EQ(req->text(), "not here");
}

TEST(WebRequest, ClosedPortIsATransportError) {
  std::uint16_t port;
  {
    // Bind and release a port so that nothing listens on it.
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = a.local_endpoint().port();
  }
  auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/hello");
  req->Send();
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_NE(req->error(), "");
  // No reply arrived, so the status stays 0; this tells the case apart from a 404.
  EXPECT_EQ(req->responseCode(), 0);
  EXPECT_EQ(req->text(), "");
}

TEST(WebRequest, ReadsLocalFilesThroughFileAddresses) {
  namespace fs = std::filesystem;
  // The spaces in the directory name let the same file be asked for both with raw spaces and with
  // %20.
  fs::path dir = fs::path(QV_BINARY_DIR) / "net test files";
  fs::create_directories(dir);
  fs::path file = dir / "table.bytes";
  // The explicit length of 9 keeps the embedded null, which would otherwise end the string after
  // "row". The null, the 0xFF byte and the newline show that file contents come back unchanged.
  const std::string bytes("row\0\xFF\n\xE5\xBC\x93", 9);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before a
  // request reads them.
  std::ofstream(file, std::ios::binary) << bytes;
  std::string encodedDir = (fs::path(QV_BINARY_DIR) / "net%20test%20files").string();

  for (std::string url : {"file://" + file.string(), "file://localhost" + file.string(),
                          "file://" + encodedDir + "/table.bytes"}) {
    SCOPED_TRACE(url);
    auto req = WebRequest::Get(url);
    req->Send();
    ASSERT_TRUE(WaitDone(*req));
    EXPECT_EQ(req->error(), "");
    EXPECT_EQ(req->text(), bytes);
  }

  // A missing file, a directory and a host other than localhost must each end in an error with no
  // text.
  for (std::string url : {"file://" + (dir / "missing.bytes").string(), "file://" + dir.string(),
                          std::string("file://otherhost/etc/hostname")}) {
    SCOPED_TRACE(url);
    auto req = WebRequest::Get(url);
    req->Send();
    ASSERT_TRUE(WaitDone(*req));
    EXPECT_NE(req->error(), "");
    EXPECT_EQ(req->text(), "");
  }
}

TEST(WebRequest, AbortTimeoutAndShutdownEndRequestsThatGetNoAnswer) {
  // Reads each request and never answers.
  LoopbackServer silent([](asio::ip::tcp::socket& s) {
    char buf[1024];
    std::error_code ec;
    while (!ec) s.read_some(asio::buffer(buf), ec);
  });
  // The server handles one connection at a time, so later requests may just sit in its accept
  // queue. They get no answer either way.
  std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/wait";

  auto neverSent = WebRequest::Get(url);
  // With nothing in flight, the abort ends the request at once, so the check below needs no wait.
  neverSent->Abort();
  EXPECT_TRUE(neverSent->isDone());
  EXPECT_NE(neverSent->error(), "");
  neverSent->Send();  // does nothing once ended

  auto aborted = WebRequest::Get(url);
  aborted->Send();
  aborted->Abort();
  ASSERT_TRUE(WaitDone(*aborted));
  EXPECT_NE(aborted->error(), "");

  auto timed = WebRequest::Get(url);
  timed->SetTimeout(0.2);
  timed->Send();
  ASSERT_TRUE(WaitDone(*timed));
  EXPECT_NE(timed->error(), "");

  // The only handle held here is a temporary that dies with this statement, so the request is left
  // running without its caller when Shutdown comes.
  WebRequest::Get(url)->Send();  // the caller lets go at once
  auto pending = WebRequest::Post(url, {{"k", "v"}});
  pending->Send();
  WebRequest::Shutdown();
  // Checked without waiting: Shutdown has to end unfinished requests before it returns.
  EXPECT_TRUE(pending->isDone());
  EXPECT_NE(pending->error(), "");

  // The worker starts again on the next request.
  HttpServer server(Routes);
  auto again = WebRequest::Get(server.Url("/hello"));
  again->Send();
  ASSERT_TRUE(WaitDone(*again));
  EXPECT_EQ(again->responseCode(), 200);
}

// An empty component that serves as the owner a routine is started on.
class Fetcher : public Component {
  QV_COMPONENT(Fetcher)
};

// The address is taken by value because a coroutine keeps its parameters in its frame; a reference
// to the caller's temporary would dangle after the first suspension. `result` must outlive the
// routine.
Routine Fetch(std::string url, std::string* result) {
  auto req = WebRequest::Get(std::move(url));
  req->Send();
  co_await req;
  *result = req->isDone() ? req->text() : "resumed before the request was done";
}

// Writes `reply` as it is (no framing added) after reading the request head, then closes.
LoopbackServer RawReply(std::string reply) {
  // Returned as a temporary, so the server is built directly in the caller's variable. It could
  // not be moved there, since it holds a mutex and its thread uses its address.
  return LoopbackServer([reply = std::move(reply)](asio::ip::tcp::socket& s) {
    asio::streambuf buffer;
    asio::read_until(s, buffer, "\r\n\r\n");
    asio::write(s, asio::buffer(reply));
  });
}

TEST(WebRequest, RepliesCutShortAreTransportErrors) {
  struct Case {
    const char* name;
    std::string reply;
    const char* error;  // empty: a success
  };
  // `error` is a fragment that the message must contain. The body case promises 100 bytes and
  // sends 3. In the last case the interim 100 reply is complete but the final headers lack their
  // blank line, so it still counts as cut in the headers.
  const Case cases[] = {
      {"cut inside the headers", "HTTP/1.1 200 OK\r\nContent-Le", "headers"},
      {"cut after the status line", "HTTP/1.1 500 Oops\r\n", "headers"},
      {"cut inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", "bytes"},
      {"a real empty reply", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"ended by the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it", ""},
      {"after a 100 Continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", "headers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server = RawReply(c.reply);
    auto req = WebRequest::Get("http://127.0.0.1:" + std::to_string(server.port) + "/x");
    req->Send();
    ASSERT_TRUE(WaitDone(*req));
    if (*c.error) {
      EXPECT_NE(req->error().find(c.error), std::string::npos) << req->error();
      // Bytes that did arrive, such as "abc", are not handed out with a failed reply.
      EXPECT_EQ(req->text(), "");
    } else {
      EXPECT_EQ(req->error(), "");
      EXPECT_EQ(req->responseCode(), 200);
    }
  }
}

TEST(WebRequest, BodyOverTheLimitIsATransportError) {
  HttpServer server([](const HttpExchange& ex) {
    return HttpReply{200, std::string(ex.target == "/big" ? 5000 : 1000, 'b')};
  });
  size_t before = WebRequest::DefaultMaxBodyBytes();
  EXPECT_EQ(before, size_t(4) << 20);
  // The default is taken when a request is created: `big` and `fits` keep 1000 although it is
  // restored before anything is sent.
  WebRequest::SetDefaultMaxBodyBytes(1000);
  auto big = WebRequest::Get(server.Url("/big"));
  auto fits = WebRequest::Get(server.Url("/fits"));
  auto raised = WebRequest::Get(server.Url("/big"));
  WebRequest::SetDefaultMaxBodyBytes(before);
  raised->SetMaxBodyBytes(5000);
  for (auto* r : {&big, &fits, &raised}) (*r)->Send();
  for (auto* r : {&big, &fits, &raised}) ASSERT_TRUE(WaitDone(**r));
  EXPECT_NE(big->error().find("larger than 1000 bytes"), std::string::npos) << big->error();
  EXPECT_EQ(big->text(), "");
  EXPECT_EQ(fits->error(), "");
  // A body of exactly the limit is accepted; only a larger one fails.
  EXPECT_EQ(fits->text().size(), 1000u);
  EXPECT_EQ(raised->error(), "");
  EXPECT_EQ(raised->text().size(), 5000u);
}

TEST(WebRequest, HugeTimeoutsAreClampedNotOverflowed) {
  HttpServer server(Routes);
  auto req = WebRequest::Get(server.Url("/hello"));
  // Neither value fits a 64-bit count of nanoseconds. A wrapped or negative timeout would end the
  // request early instead of letting it finish.
  req->SetConnectTimeout(1e300);
  req->SetTimeout(1e20);
  req->Send();
  ASSERT_TRUE(WaitDone(*req));
  EXPECT_EQ(req->error(), "");
  EXPECT_EQ(req->responseCode(), 200);
}

TEST(WebRequest, RoutineResumesOnceTheRequestIsDone) {
  HttpServer server(Routes);
  World world;
  Fetcher* owner = GameObject::Create("fetcher")->AddComponent<Fetcher>();
  std::string result;
  owner->StartRoutine(Fetch(server.Url("/hello"), &result));
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Any text ends the loop, including the message Fetch writes when it is resumed too early, so
  // that mistake shows up in the comparison and not as a timeout.
  while (result.empty() && std::chrono::steady_clock::now() < limit) {
    world.Tick(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(result, "hello 世界");
}

}  // namespace
}  // namespace qv
