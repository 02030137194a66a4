// Hostile and broken clients: garbage, truncated, oversized and stalled
// requests end their own connection and leave the server serving.
#include <gtest/gtest.h>

#include "tests/server/http_test_support.h"

namespace qv::server::testing {
namespace {

using nlohmann::json;

// Shortens the read limit to one second so the tests with stalled clients end quickly, and adds
// helpers that pick apart raw replies.
class HttpLimitsTest : public HttpServiceTest {
 protected:
  void SetUp() override {
    HttpConfig config;
    config.readTimeoutSeconds = 1;
    StartService(config);
  }

  // Asked after hostile input, to show that the server itself outlived the connection it ended.
  void ExpectServing() {
    Reply r = Get("/game-api/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Json()["data"], "ok");
  }

  // Reads the three digits after the nine characters of "HTTP/1.1 ", so "HTTP/1.1 413 ..." gives
  // 413. An empty reply or another version gives 0, which matches no expected status.
  static int StatusOf(const std::string& raw) {
    if (!raw.starts_with("HTTP/1.1 ")) return 0;
    return std::stoi(raw.substr(9, 3));
  }
  // Takes what follows the first blank line as the body, so it suits a single reply. Without a
  // blank line the result is null, and text that is not JSON gives a discarded value instead of an
  // exception.
  static json BodyOf(const std::string& raw) {
    auto at = raw.find("\r\n\r\n");
    return at == std::string::npos ? json() : json::parse(raw.substr(at + 4), nullptr, false);
  }
};

TEST_F(HttpLimitsTest, MalformedRequestsGet400AndTheConnectionEnds) {
  // The strings with NUL bytes are built with explicit lengths, because conversion from a plain
  // literal would stop at the first NUL.
  const std::string garbage[] = {
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n",  // a TLS hello
      "HELLO\r\n\r\n",
      "GET /game-api/health HTTP/9.9\r\n\r\n",
      "GET /game-api/health HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n",
      "GET /game-api/health HTTP/1.1\r\nHost x\r\n\r\n",
      "POST /game-api/api/user/rename HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
      "chunked\r\n\r\nzz\r\n",
      std::string("GET /\0 HTTP/1.1\r\n\r\n", 20),
  };
  for (const auto& bytes : garbage) {
    RawResult r = RawExchange(port, bytes);
    EXPECT_TRUE(r.closed) << bytes;
    EXPECT_EQ(StatusOf(r.received), 400) << r.received;
    EXPECT_EQ(BodyOf(r.received)["code"], 400) << r.received;
  }
  ExpectServing();
}

TEST_F(HttpLimitsTest, TruncatedRequestsAreDroppedQuietly) {
  // Cuts a request off inside its first line, right after that line, and inside the body with 10
  // of the 100 announced bytes sent.
  for (const std::string bytes :
       {"GET /game-api/heal", "POST /game-api/api/user/rename HTTP/1.1\r\n",
        "POST /game-api/api/user/rename HTTP/1.1\r\nHost: x\r\n"
        "Content-Length: 100\r\n\r\nclientId=a"}) {
    {
      // A bare socket that writes and reads nothing back. Leaving the inner block destroys it and
      // closes the connection before the server is asked again.
      net::io_context io;
      tcp::socket socket(io);
      socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port));
      net::write(socket, net::buffer(bytes));
    }  // the client hangs up half way
    ExpectServing();
  }
}

TEST_F(HttpLimitsTest, BodiesOver16KiBAreRefused) {
  // Exactly at the limit the request is read and judged on its content.
  std::string atLimit = "clientId=x&nickname=" + std::string(16 * 1024 - 20, 'a');
  // The fixed part "clientId=x&nickname=" is 20 bytes long, hence the 20 taken off above; this
  // guards the sum should the text change.
  ASSERT_EQ(atLimit.size(), 16u * 1024);
  Reply ok = Post("/game-api/api/user/rename", atLimit);
  EXPECT_EQ(ok.status, 400);
  // The complaint about the nickname's length shows that the full 16384 bytes were accepted and
  // parsed.
  EXPECT_EQ(ok.Json()["msg"], "昵称不能超过12个字");

  // One byte more, 16385 in all, is refused for its size, and the connection ends.
  std::string over = atLimit + "a";
  RawResult r = RawExchange(port,
                            "POST /game-api/api/user/rename HTTP/1.1\r\nHost: x\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " +
                                std::to_string(over.size()) + "\r\n\r\n" + over);
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(StatusOf(r.received), 413) << r.received;
  EXPECT_EQ(BodyOf(r.received)["code"], 413);

  // A chunked body is held to the same limit.
  std::string chunked =
      "POST /game-api/api/user/rename HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Each chunk is 0x1000, or 4096 bytes. Four reach exactly 16384 and the fifth goes over, with no
  // Content-Length to announce it.
  for (int i = 0; i < 5; ++i) chunked += "1000\r\n" + std::string(4096, 'b') + "\r\n";
  chunked += "0\r\n\r\n";
  RawResult c = RawExchange(port, chunked);
  EXPECT_EQ(StatusOf(c.received), 413) << c.received;
  ExpectServing();
}

TEST_F(HttpLimitsTest, OversizedHeadersAreRefused) {
  // One header field of 9000 bytes exceeds the limit on its own.
  RawResult r = RawExchange(port, "GET /game-api/health HTTP/1.1\r\nHost: x\r\nX-Pad: " +
                                      std::string(9000, 'p') + "\r\n\r\n");
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(StatusOf(r.received), 431) << r.received.substr(0, 200);
  std::string many = "GET /game-api/health HTTP/1.1\r\nHost: x\r\n";
  // Here the fields are tiny but number 1500, about 15 KB together, so it is their sum that is
  // refused.
  for (int i = 0; i < 1500; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(StatusOf(RawExchange(port, many + "\r\n").received), 431);
  ExpectServing();
}

TEST_F(HttpLimitsTest, StalledAndIdleClientsAreCutOff) {
  // A header that never ends, and a body that never comes (1 s read limit here).
  for (const std::string bytes :
       {"GET /game-api/health HTTP/1.1\r\nHost: x\r\n",
        "POST /share/shareResult HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\nuser", ""}) {
    // Stalled clients are closed without a reply, including one that sends nothing at all. The 20
    // seconds are slack for a slow machine, far above the one-second limit.
    RawResult r = RawExchange(port, bytes, std::chrono::seconds(20));
    EXPECT_TRUE(r.closed) << "still open: " << bytes;
    EXPECT_TRUE(r.received.empty()) << r.received;
  }
  // A kept-alive connection that goes quiet is closed too.
  Client client(port);
  EXPECT_EQ(client.Get("/game-api/health").status, 200);
  // The completed request before this shows that the connection was in use, so what ends it is the
  // silence afterwards.
  EXPECT_TRUE(WaitClosed(client.Socket()));
  ExpectServing();
}

TEST_F(HttpLimitsTest, KeepAliveCarriesManyRequestsAndCloseIsHonoured) {
  NewIdentity("ka-1");
  Client client(port);
  // Forty requests of two kinds share one connection; a reply that closed it or left bytes behind
  // would upset the next.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(client.Get("/game-api/api/rank/score/ka-1/30").status, 200);
    EXPECT_EQ(client.Post("/share/findUserTodayShareInfo", "userid=123456&sharetype=23").status,
              200);
  }
  // Pipelined requests are answered in order.
  RawResult two = RawExchange(port,
                              "GET /game-api/health HTTP/1.1\r\nHost: x\r\n\r\n"
                              "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(two.closed);
  // Both requests go out in one write and the second asks for the close, so the replies arrive as
  // one text where position shows their order.
  auto second = two.received.find("HTTP/1.1 404");
  EXPECT_NE(two.received.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(two.received.find("HTTP/1.1 200"), second);

  // An HTTP/1.0 request without keep-alive is answered in its own version and closed. StatusOf
  // would give 0 for it, so the start of the reply is compared directly.
  RawResult old = RawExchange(port, "GET /game-api/health HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(old.closed);
  EXPECT_TRUE(old.received.starts_with("HTTP/1.0 200")) << old.received;
}

TEST_F(HttpLimitsTest, ExpectContinueGetsTheBodyRead) {
  NewIdentity("cont-1");
  std::string form = "clientId=cont-1&nickname=%E7%BB%A7%E7%BB%AD";
  // The body follows the headers at once, without waiting for the interim reply. The server must
  // still send 100 Continue first and then the final 200 on the same connection.
  RawResult r = RawExchange(port,
                            "POST /game-api/api/user/rename HTTP/1.1\r\nHost: x\r\n"
                            "Expect: 100-continue\r\nConnection: close\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form);
  EXPECT_TRUE(r.received.starts_with("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200")) << r.received;
}

TEST_F(HttpLimitsTest, StopClosesOpenConnections) {
  Client client(port);
  // A finished request proves the connection is established before Stop has to close it.
  EXPECT_EQ(client.Get("/game-api/health").status, 200);
  service->Stop();
  EXPECT_TRUE(WaitClosed(client.Socket()));
}

// Three connections per address, a minute for reading a request and one second of idling. The long
// read limit keeps half-sent requests holding their places during the test, and the wide gap
// between the two limits shows which one closed a connection.
class HttpPerAddressTest : public HttpLimitsTest {
 protected:
  void SetUp() override {
    HttpConfig config;
    config.maxConnectionsPerAddress = 3;
    config.readTimeoutSeconds = 60;
    config.keepAliveIdleSeconds = 1;
    StartService(config);
  }
};

// One address holding its share of connections is refused more; another address
// is still served, and a connection given back makes room again.
TEST_F(HttpPerAddressTest, OneAddressCannotTakeEveryConnection) {
  // Held by pointer so that one client can be destroyed, and its connection closed, while the
  // others stay open.
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Client>(port));
    // A first request only: the idle limit would close a kept-alive one.
    net::write(held.back()->Socket(), net::buffer(std::string("GET /game-api/health HTTP/1.1\r\n")));
  }
  // The fourth connection is closed without a single byte of reply, not even an error status.
  RawResult refused = RawExchange(port, "GET /game-api/health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(refused.closed);
  EXPECT_TRUE(refused.received.empty()) << refused.received;
  EXPECT_EQ(Client(port, "127.0.0.2").Get("/game-api/health").status, 200) << "another address";

  held.pop_back();
  // The server notices the hang-up in its own time, so the request is retried for up to 20
  // seconds. Each try asks for the close, so it does not keep the place it is testing for.
  bool served = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !served && std::chrono::steady_clock::now() < until;)
    served = StatusOf(RawExchange(port, "GET /game-api/health HTTP/1.1\r\nHost: x\r\n"
                                        "Connection: close\r\n\r\n")
                          .received) == 200;
  EXPECT_TRUE(served) << "the closed connection's place is free again";
}

// A kept-alive connection waits for its next request only as long as it may stay
// idle, well short of the minute a first request may take here.
TEST_F(HttpPerAddressTest, AnIdleKeptAliveConnectionIsClosed) {
  Client client(port);
  EXPECT_EQ(client.Get("/game-api/health").status, 200);
  // Twenty seconds lie between the one-second idle limit and the 60-second read limit, so a close
  // within that time has to come from the idle limit.
  EXPECT_TRUE(WaitClosed(client.Socket(), std::chrono::seconds(20)));
}

}  // namespace
}  // namespace qv::server::testing
