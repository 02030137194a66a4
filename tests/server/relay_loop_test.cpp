// The two sides of a duel end up on one network loop, so an aim is written to
// the opponent by the very handler that read it, never handed to another
// thread; the server counts every relay by the way it went.

#include <thread>

#include "tests/server/http_test_support.h"
#include "tests/server/ops_support.h"
#include "tests/server/ws_test_support.h"

namespace qv::server::test {
namespace {

struct RelayCounts {
  double sameLoop = 0, otherLoop = 0;
};

class RelayLoopTest : public TcpServerTest {
 protected:
  // Three loops, and connections dealt out round robin: two accepted one after the
  // other never share one, nor does a third with either.
  void SetUp() override { StartServer({{"roundSeconds", 30}, {"rejoinSeconds", 10}}, {}, {}, {{"threads", 3}}); }

  RelayCounts Counts() {
    auto samples = ParseExposition(qv::server::testing::Client(server->adminPort()).Get("/metrics").body);
    return {Value(samples, "quivra_relays_total", {{"path", "same_loop"}}),
            Value(samples, "quivra_relays_total", {{"path", "other_loop"}})};
  }

  /// Waits until `relays` more than `before` have been counted, then expects all of them on one loop.
  void ExpectAllOnOneLoop(const RelayCounts& before, int relays) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    RelayCounts now;
    do {
      now = Counts();
      if (now.sameLoop + now.otherLoop >= before.sameLoop + before.otherLoop + relays) break;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(now.sameLoop - before.sameLoop, relays);
    EXPECT_EQ(now.otherLoop - before.otherLoop, 0);
  }

  std::unique_ptr<LineClient> Side(bool browser, const std::string& uid = {}) {
    std::unique_ptr<LineClient> c;
    if (browser)
      c = std::make_unique<WsClient>(server->httpPort());
    else
      c = Client();
    EXPECT_TRUE(c->Connected());
    EXPECT_FALSE(c->Login(uid).uid.empty());
    return c;
  }
};

struct Pairing {
  const char* name;
  bool aBrowser, bBrowser;
};
constexpr Pairing kPairings[] = {{"tcp and tcp", false, false}, {"tcp and browser", false, true},
                                 {"browser and tcp", true, false}};

TEST_F(RelayLoopTest, AMatchedPairRelaysBothWaysWithoutCrossingThreads) {
  for (const auto& pairing : kPairings) {
    SCOPED_TRACE(pairing.name);
    auto before = Counts();
    Duel duel = MatchTwo(Side(pairing.aBrowser), Side(pairing.bBrowser));
    ASSERT_TRUE(duel.Ready());
    for (int i = 0; i < 5; ++i) duel.Aim(*duel.a, 0.5, i);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::Aiming));
    ASSERT_TRUE(duel.Shoot(*duel.a));
    ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::RoundStart));  // b's round, once the arrow has landed
    for (int i = 0; i < 3; ++i) duel.Aim(*duel.b, 0.5, i);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::Aiming));
    ExpectAllOnOneLoop(before, 5 + 1 + 3);
  }
}

TEST_F(RelayLoopTest, ASideThatRejoinsLandsOnItsOpponentsLoop) {
  for (bool browser : {false, true}) {
    SCOPED_TRACE(browser ? "browser rejoins" : "tcp rejoins");
    Duel duel = MatchTwo(Side(false), Side(browser));
    ASSERT_TRUE(duel.Ready());
    std::string uid = duel.b->Uid();
    duel.b->Close();
    ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentAway));

    // Accepted after the other two, on a third loop.
    auto back = Side(browser, uid);
    back->Send(pr::RejoinRequest{uid, duel.battleId});
    ASSERT_EQ(pr::Encode(*back->ReadUntil(pr::MsgId::Rejoin)), R"({"msgId":12,"state":0})");
    ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentBack));
    duel.b = std::move(back);
    auto before = Counts();
    for (int i = 0; i < 4; ++i) duel.Aim(*duel.a, 0.5, i);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::Aiming));
    ExpectAllOnOneLoop(before, 4);
  }
}

}  // namespace
}  // namespace qv::server::test
