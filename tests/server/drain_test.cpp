// A deploy: SIGTERM lets the running duels finish and records them, tells the
// waiting players there is no opponent, and never holds the server past its
// drain time; the log can be JSON lines for a shipper.

#include <signal.h>

#include <thread>

#include "tests/server/http_test_support.h"
#include "tests/server/ops_support.h"
#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using WebClient = qv::server::testing::Client;
namespace http = boost::beast::http;

class DrainTest : public TcpServerTest {
 protected:
  void SetUp() override {}

  /// Waits until /ready answers `status` (the drain has begun, say).
  bool ReadyTurns(int status) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (WebClient(server->adminPort()).Get("/ready").status == status) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
};

TEST_F(DrainTest, ARunningDuelFinishesAndIsRecordedAndAWaitingPlayerIsTurnedAway) {
  StartServer({{"roundSeconds", 30}, {"matchWaitMs", 30000}}, {}, {}, {{"drainSeconds", 60}});
  ASSERT_EQ(WebClient(server->adminPort()).Get("/ready").status, 200);
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  auto waiting = LoggedIn();
  waiting->Send(Request(waiting->Uid()));
  auto idle = LoggedIn();

  ::kill(server->pid(), SIGTERM);
  auto refused = waiting->ReadUntil(pr::MsgId::RequestBattle);
  ASSERT_TRUE(refused);
  EXPECT_EQ(pr::Encode(*refused), R"({"msgId":3,"state":1})");
  ASSERT_TRUE(ReadyTurns(503));
  EXPECT_FALSE(LineClient(server->tcpPort()).Connected());  // no new connections
  // Asking for a match now gets the same answer at once.
  idle->Send(Request(idle->Uid()));
  auto late = idle->ReadUntil(pr::MsgId::RequestBattle);
  ASSERT_TRUE(late);
  EXPECT_EQ(pr::ParseMatchReply(*late)->state, pr::kNoOpponent);

  // The duel plays on to its end.
  duel.Aim(*duel.a, 0.4, 12);
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::Aiming));
  ASSERT_TRUE(duel.Shoot(*duel.a));
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), pr::kPkWon});
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
  duel.b->Send(pr::PkEndRequest{duel.b->Uid(), pr::kPkLost});
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::PkEnd));

  std::string db = server->dbPath();
  EXPECT_TRUE(server->WaitExit()) << server->LogText();
  auto storage = OpenStorage("sqlite:" + db);
  auto winner = storage->PkRankOf(duel.a->Uid());
  ASSERT_TRUE(winner);
  EXPECT_EQ(winner->pkVictory, 1);
  EXPECT_EQ(storage->PkRankOf(duel.b->Uid())->pkDefeat, 1);
}

// A duel nobody finishes holds the server no longer than the drain time, or
// than a second signal.
TEST_F(DrainTest, AStuckDuelHoldsTheServerOnlyUntilTheDrainTimeOrASecondSignal) {
  struct Row {
    int drainSeconds;
    int second;  // 0: none
    const char* logged;
  };
  for (const Row& row : {Row{1, 0, "drain time is up"}, Row{600, SIGTERM, "signal 15: stopping"},
                         Row{600, SIGINT, "signal 2: stopping"}}) {
    SCOPED_TRACE(row.logged);
    StartServer({{"roundSeconds", 30}}, {}, {}, {{"drainSeconds", row.drainSeconds}});
    Duel duel = MatchTwo(LoggedIn(), LoggedIn());
    ASSERT_TRUE(duel.Ready());
    ::kill(server->pid(), SIGTERM);
    ASSERT_TRUE(ReadyTurns(503));
    if (row.second) ::kill(server->pid(), row.second);
    EXPECT_TRUE(server->WaitExit());
    EXPECT_NE(server->LogText().find(row.logged), std::string::npos) << server->LogText();
  }
}

// A duel whose opponent walked out waits for the survivor's report over a fresh
// connection, which a draining server no longer takes: it does not hold the exit.
TEST_F(DrainTest, AWalkedOutDuelDoesNotHoldTheDrain) {
  StartServer({{"roundSeconds", 30}}, {}, {}, {{"drainSeconds", 600}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  ASSERT_TRUE(duel.Shoot(*duel.a));
  duel.b->Close();
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::BattleEnd));
  duel.a->Close();
  ::kill(server->pid(), SIGTERM);
  EXPECT_TRUE(server->WaitExit()) << server->LogText();
}

TEST_F(DrainTest, JsonLogsAreOneObjectALine) {
  StartServer({}, {}, {}, {}, {"--log-format", "json"});
  auto c = LoggedIn();
  c->SendRaw("\x01{\"msgId\":\n");  // a hostile line ends up in the log
  c->Send(pr::LoginRequest{c->Uid()});
  ASSERT_TRUE(c->ReadUntil(pr::MsgId::Login));
  ASSERT_TRUE(server->Stop());
  std::istringstream log(server->LogText());
  int lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(record.is_object()) << line;
    for (const char* key : {"time", "level", "message", "fields"})
      EXPECT_TRUE(record.contains(key)) << line;
    EXPECT_TRUE(record["time"].get<std::string>().ends_with("Z")) << line;
  }
  EXPECT_GT(lines, 3);
  EXPECT_NE(server->LogText().find("\"level\":\"info\""), std::string::npos);
}

}  // namespace
}  // namespace qv::server::test
