// The game service over a WebSocket on the HTTP port: the same duel as over TCP,
// the frames the gateway refuses, the Origin check and the shared limits.

#include <sys/resource.h>

#include <functional>
#include <set>

#include "tests/server/http_test_support.h"
#include "tests/server/ops_support.h"
#include "tests/server/ws_test_support.h"

namespace qv::server::test {
namespace {

class GatewayTest : public TcpServerTest {
 protected:
  std::unique_ptr<WsClient> Browser(const std::string& origin = {}) {
    return std::make_unique<WsClient>(server->httpPort(), origin);
  }
  std::unique_ptr<LineClient> BrowserLoggedIn() {
    auto c = Browser();
    EXPECT_TRUE(c->Connected());
    EXPECT_FALSE(c->Login().uid.empty());
    return c;
  }
  std::string OwnOrigin() const { return "http://127.0.0.1:" + std::to_string(server->httpPort()); }
};

/// What each side of one scripted duel sees, timers left out, with whoever a
/// message names written as <self> or <other> and the battle id as a name, so
/// two runs compare.
std::vector<std::string> PlayScriptedDuel(Duel& duel) {
  std::vector<std::string> seen;
  auto record = [&](LineClient& c, const char* who, pr::MsgId until) {
    while (auto msg = c.ReadSkippingTimers()) {
      if (auto uid = msg->find(pr::field::kUid); uid != msg->end())
        *uid = *uid == c.Uid() ? "<self>" : "<other>";
      std::string text = std::string(who) + " " + pr::Encode(*msg);
      const std::string battle = std::to_string(duel.battleId);
      for (std::size_t at; (at = text.find(battle)) != std::string::npos;) text.replace(at, battle.size(), "<battle>");
      seen.push_back(text);
      if (pr::MsgIdOf(*msg) == until) return;
    }
    seen.push_back(std::string(who) + " nothing more");
  };
  if (!duel.Ready()) return {"not ready"};
  duel.Aim(*duel.a, 0.25, 10.0);
  duel.Aim(*duel.a, 0.5, 20.0, pr::MsgId::Shot);
  record(*duel.b, "b", pr::MsgId::Shot);
  record(*duel.a, "a", pr::MsgId::RoundStart);  // b's turn once the arrow has landed
  record(*duel.b, "b", pr::MsgId::RoundStart);
  duel.Aim(*duel.b, 0.75, 300.0);
  duel.Aim(*duel.b, 1.0, 310.0, pr::MsgId::Shot);
  record(*duel.a, "a", pr::MsgId::Shot);
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), 1});
  duel.b->Send(pr::PkEndRequest{duel.b->Uid(), 2});
  record(*duel.a, "a", pr::MsgId::PkEnd);
  record(*duel.b, "b", pr::MsgId::PkEnd);
  for (auto [c, who] : {std::pair{duel.a.get(), "a"}, std::pair{duel.b.get(), "b"}}) {
    c->Send(pr::BattleEndRequest{c->Uid(), duel.battleId, 0});
    record(*c, who, pr::MsgId::BattleEnd);
  }
  return seen;
}

TEST_F(GatewayTest, ABrowserDuelsATcpClientEitherWayAndSeesWhatTwoTcpClientsSee) {
  // The next round waits for the arrow long enough for both reports to come first.
  StartServer({{"roundSeconds", 30}, {"shotLandingMs", 600}});
  Duel tcp = MatchTwo(LoggedIn(), LoggedIn());
  auto reference = PlayScriptedDuel(tcp);
  ASSERT_EQ(reference.size(), 10u);
  EXPECT_EQ(reference.back(), R"(b {"msgId":8})");
  Duel browserLeft = MatchTwo(BrowserLoggedIn(), LoggedIn());
  EXPECT_EQ(PlayScriptedDuel(browserLeft), reference);
  Duel browserRight = MatchTwo(LoggedIn(), BrowserLoggedIn());
  EXPECT_EQ(PlayScriptedDuel(browserRight), reference);
  Duel browsers = MatchTwo(BrowserLoggedIn(), BrowserLoggedIn());
  EXPECT_EQ(PlayScriptedDuel(browsers), reference);
}

TEST_F(GatewayTest, FramesThatCarryNoMessageCloseTheConnectionWithTheirCode) {
  std::string overCap = R"({"msgId":1,"pad":")" + std::string(4096, 'x') + R"("})";
  struct Case {
    const char* what;
    std::function<bool(WsClient&)> send;
    websocket::close_code code;
  };
  const Case cases[] = {
      {"a message over 4 KiB", [&](WsClient& c) { return c.SendText(overCap); }, websocket::close_code::too_big},
      {"over 4 KiB in fragments", [&](WsClient& c) { return c.SendFragmented(overCap, 1000); },
       websocket::close_code::too_big},
      {"a binary frame", [](WsClient& c) { return c.SendBinary(R"({"msgId":1})"); },
       websocket::close_code::unknown_data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto browser = Browser();
    ASSERT_TRUE(browser->Connected());
    browser->SendFragmented(R"({"msgId":1})", 4);  // a fragmented message under the cap is one message
    auto id = browser->Read();
    ASSERT_TRUE(id);
    EXPECT_EQ(pr::MsgIdOf(*id), pr::MsgId::RequestId);
    c.send(*browser);
    EXPECT_TRUE(browser->WaitClosed());
    EXPECT_EQ(browser->CloseReason().code, c.code);
  }
  // A frame of exactly 4 KiB is carried (and dropped as no message); the connection stays.
  auto browser = Browser();
  std::string atCap = R"({"pad":")" + std::string(4096 - 10, 'x') + R"("})";
  ASSERT_EQ(atCap.size(), 4096u);
  EXPECT_TRUE(browser->SendText(atCap));
  EXPECT_FALSE(browser->Login().uid.empty());
  EXPECT_EQ(browser->BinaryFramesSeen(), 0u);
}

TEST_F(GatewayTest, OnlyThePagesOwnOriginOrAListedOneMayUpgrade) {
  StartServer({}, {}, {}, {{"http", {{"allowedOrigins", {"https://quivra.example"}}}}});
  struct Case {
    std::string origin;
    unsigned status;
  };
  const std::string port = std::to_string(server->httpPort());
  const Case cases[] = {
      {"", 101},  // a program, not a page: it could use the TCP port as well
      {"http://127.0.0.1:" + port, 101},
      {"https://127.0.0.1:" + port, 101},  // behind a TLS proxy
      {"https://quivra.example", 101},
      {"https://QUIVRA.example", 101},
      {"http://quivra.example", 403},
      {"https://evil.example", 403},
      {"http://127.0.0.1:" + port + ".evil.example", 403},
      {"http://127.0.0.1", 403},
      {"null", 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    WsClient browser(server->httpPort(), c.origin);
    EXPECT_EQ(browser.HandshakeStatus(), c.status);
    EXPECT_EQ(browser.Connected(), c.status == 101);
    if (browser.Connected()) {
      EXPECT_FALSE(browser.Login().uid.empty());
    }
  }
  EXPECT_NE(server->LogText().find("refused a game WebSocket from origin https://evil.example"), std::string::npos);
  // A plain GET of the gateway is told to upgrade; a path beside it is no gateway.
  LineClient plain(server->httpPort());
  plain.SendRaw("GET /game-ws HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(plain.ReadLine(), "HTTP/1.1 426 Upgrade Required\r");
  WsClient wrongPath(server->httpPort(), {}, nullptr, "/game-ws/x");
  EXPECT_EQ(wrongPath.HandshakeStatus(), 404u);
}

TEST_F(GatewayTest, BrowsersShareTheGameServicesLimitsAndTimeOuts) {
  StartServer({{"maxConnectionsPerAddress", 3}, {"maxLinesPerSecond", 20}});
  // The login time-out closes a browser that never logs in, with a close frame.
  auto idle = Browser();
  ASSERT_TRUE(idle->Connected());
  EXPECT_TRUE(idle->WaitClosed());
  EXPECT_EQ(idle->CloseReason().code, websocket::close_code::policy_error);
  // One cap per address, whichever the transport.
  auto tcp1 = LoggedIn(), tcp2 = LoggedIn();
  auto browser = BrowserLoggedIn();
  WsClient refused(server->httpPort());
  EXPECT_EQ(refused.HandshakeStatus(), 503u);
  auto tcp3 = Client();
  EXPECT_TRUE(tcp3->WaitClosed());
  // A flood closes the browser; its TCP neighbours carry on.
  for (int i = 0; i < 40; ++i) browser->Send(pr::LoginRequest{browser->Uid()});
  EXPECT_TRUE(browser->WaitClosed());
  EXPECT_EQ(static_cast<WsClient&>(*browser).CloseReason().code, websocket::close_code::policy_error);
  tcp1->Send(pr::LoginRequest{tcp1->Uid()});
  EXPECT_TRUE(tcp1->ReadUntil(pr::MsgId::Login));
}

TEST_F(GatewayTest, ABrowserThatStopsReadingIsClosedAndItsOpponentTold) {
  StartServer({{"roundSeconds", 30}, {"maxPendingWriteBytes", 4096}, {"maxAimsPerSecond", 100000},
               {"maxLinesPerSecond", 100000}});
  Duel duel = MatchTwo(LoggedIn(), BrowserLoggedIn());
  ASSERT_TRUE(duel.Ready());
  // The browser never reads; a's aims pile up for it until the cap (kernel buffers first).
  EXPECT_TRUE(PourAimsUntilTheReaderIsDropped(duel)) << "the browser was never dropped";
}

TEST_F(GatewayTest, ABrowserLeavingMidDuelEndsItForTheOtherSideAtOnce) {
  StartServer({{"roundSeconds", 30}});
  for (bool handshake : {true, false}) {
    SCOPED_TRACE(handshake ? "closing handshake" : "connection dropped");
    Duel duel = MatchTwo(LoggedIn(), BrowserLoggedIn());
    ASSERT_TRUE(duel.Ready());
    auto& browser = static_cast<WsClient&>(*duel.b);
    if (handshake)
      browser.CloseNormally();
    else
      browser.Close();
    auto end = duel.a->ReadSkippingTimers(5s);
    ASSERT_TRUE(end);
    EXPECT_EQ(pr::Encode(*end), R"({"msgId":8})");
  }
}

// A browser's connection, the relays written to it and its close count under websocket,
// not under tcp, nor under http, which it left by upgrading.
TEST_F(GatewayTest, TheFiguresCountBrowsersUnderTheirOwnTransport) {
  StartServer({{"roundSeconds", 30}});
  auto figures = [&] {
    auto reply = qv::server::testing::Client(server->adminPort()).Get("/metrics");
    EXPECT_EQ(reply.status, 200);
    return ParseExposition(reply.body);
  };
  auto open = [](const std::vector<Sample>& f, const char* transport) {
    return Value(f, "quivra_connections_open", {{"transport", transport}});
  };
  Duel duel = MatchTwo(LoggedIn(), BrowserLoggedIn());
  ASSERT_TRUE(duel.Ready());
  for (int i = 0; i < 3; ++i) duel.Aim(*duel.a, 0.5, 10.0 * i);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::Aiming));

  auto during = figures();
  EXPECT_EQ(open(during, "tcp"), 1);
  EXPECT_EQ(open(during, "websocket"), 1);
  EXPECT_EQ(open(during, "http"), 0);
  EXPECT_EQ(Value(during, "quivra_relay_latency_seconds_count", {{"transport", "websocket"}}), 3);
  EXPECT_EQ(Value(during, "quivra_relay_latency_seconds_count", {{"transport", "tcp"}}), 0);

  duel.b->Close();
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::BattleEnd));
  auto after = figures();
  EXPECT_EQ(open(after, "tcp"), 1);
  EXPECT_EQ(open(after, "websocket"), 0);
  EXPECT_EQ(Value(after, "quivra_connections_closed_total", {{"transport", "websocket"}, {"reason", "peer_closed"}}),
            1);
  EXPECT_LE(Value(after, "quivra_connections_closed_total", {{"transport", "tcp"}}), 0);  // absent or 0
}

// A phone's browser losing its link mid-duel comes back the same way a game over TCP does.
TEST_F(GatewayTest, ABrowserWhoseLinkDropsRejoinsOverAFreshWebSocket) {
  StartServer({{"roundSeconds", 30}, {"rejoinSeconds", 10}});
  Duel duel = MatchTwo(LoggedIn(), BrowserLoggedIn());
  ASSERT_TRUE(duel.Ready());
  std::string uid = duel.b->Uid();
  duel.b->Close();
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentAway));
  duel.Aim(*duel.a, 0.75, 15);

  auto back = Browser();
  ASSERT_EQ(back->Login(uid).uid, uid);
  back->Send(pr::RejoinRequest{uid, duel.battleId});
  EXPECT_EQ(pr::Encode(*back->ReadUntil(pr::MsgId::Rejoin)), R"({"msgId":12,"state":0})");
  EXPECT_EQ(pr::Encode(*back->Read()), R"({"msgId":6,"state":1,"aimingRate":0.75,"aimingAngle":15.0})");
  EXPECT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentBack));
}

TEST_F(GatewayTest, AThousandBrowsersLogInBesideRunningTcpDuels) {
  // Two descriptors a browser in this process, one in the server.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ASSERT_GE(limit.rlim_cur, 4096u) << "too few descriptors for this test";
  StartServer({{"roundSeconds", 30},
               {"maxConnectionsPerAddress", 5000},
               {"newIdentitiesPerMinute", 100000},
               {"loginTimeoutMs", 120000}});
  std::vector<Duel> duels;
  for (int i = 0; i < 4; ++i) {
    duels.push_back(MatchTwo(LoggedIn(), LoggedIn()));
    ASSERT_TRUE(duels.back().Ready());
  }
  auto loop = std::make_shared<boost::asio::io_context>();
  std::vector<std::unique_ptr<WsClient>> browsers;
  int relayed = 0;
  for (int i = 0; i < 1000; ++i) {
    browsers.push_back(std::make_unique<WsClient>(server->httpPort(), OwnOrigin(), loop));
    ASSERT_TRUE(browsers.back()->Connected()) << "browser " << i;
    browsers.back()->Send(pr::IdRequest{});
    if (i % 50 == 0) {
      // The duels keep relaying while the browsers pile in.
      for (auto& duel : duels) {
        duel.Aim(*duel.a, 0.5, static_cast<double>(i % 360));
        auto aim = duel.b->ReadSkippingTimers();
        relayed += aim && pr::MsgIdOf(*aim) == pr::MsgId::Aiming;
      }
    }
  }
  EXPECT_EQ(relayed, 4 * 20);
  std::set<std::string> uids;
  for (auto& browser : browsers) {
    auto id = browser->ReadUntil(pr::MsgId::RequestId);
    ASSERT_TRUE(id);
    uids.insert(pr::ParseIdReply(*id)->uid);
  }
  EXPECT_EQ(uids.size(), 1000u);
  for (auto& browser : browsers) browser->Send(pr::LoginRequest{*uids.begin()});
  for (auto& browser : browsers) EXPECT_TRUE(browser->ReadUntil(pr::MsgId::Login));
}

}  // namespace
}  // namespace qv::server::test
