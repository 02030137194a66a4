// A side whose connection drops mid-duel is held for a while: the other side is
// told, the clock stops, and a fresh connection with the same UID rejoins.

#include <functional>

#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using RejoinTest = TcpServerTest;

/// Everything `c` receives up to (not including) the first message with `id`.
std::vector<Json> ReadUpTo(LineClient& c, pr::MsgId id) {
  std::vector<Json> seen;
  while (auto msg = c.Read()) {
    if (pr::MsgIdOf(*msg) == id) return seen;
    seen.push_back(*msg);
  }
  ADD_FAILURE() << "no msgId " << static_cast<int>(id);
  return seen;
}

std::unique_ptr<LineClient> Rejoining(std::uint16_t port, const std::string& uid, std::int64_t battleId) {
  auto c = std::make_unique<LineClient>(port);
  EXPECT_EQ(c->Login(uid).uid, uid);
  c->Send(pr::RejoinRequest{uid, battleId});
  return c;
}

int RejoinState(LineClient& c) {
  auto reply = c.ReadUntil(pr::MsgId::Rejoin);
  if (!reply || !pr::ParseRejoinReply(*reply)) return -1;
  return pr::ParseRejoinReply(*reply)->state;
}

TEST_F(RejoinTest, ADroppedSideRejoinsTheHeldDuelAndMissesNothing) {
  StartServer({{"rejoinSeconds", 4}, {"roundSeconds", 30}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  std::string uidB = duel.b->Uid();
  duel.b->Close();

  // The timers a saw before the notice; the clock stands at the last of them.
  int stoppedAt = -1;
  for (const auto& msg : ReadUpTo(*duel.a, pr::MsgId::OpponentAway)) {
    ASSERT_EQ(pr::MsgIdOf(msg), pr::MsgId::RoundTimer) << msg;
    stoppedAt = pr::ParseRoundTimer(msg)->timer;
  }
  ASSERT_GT(stoppedAt, 0);
  // a plays on while b is away: these wait for b, in order.
  duel.Aim(*duel.a, 0.25, 10);
  duel.Aim(*duel.a, 0.5, 20);
  // The notice counts down once a second, and no timer comes meanwhile.
  auto next = duel.a->Read();
  ASSERT_TRUE(next);
  ASSERT_EQ(pr::Encode(*next), R"({"msgId":13,"seconds":3})");

  auto back = Rejoining(server->tcpPort(), uidB, duel.battleId);
  ASSERT_EQ(RejoinState(*back), pr::kRejoined);
  EXPECT_EQ(pr::Encode(*back->Read()), R"({"msgId":6,"state":1,"aimingRate":0.25,"aimingAngle":10.0})");
  EXPECT_EQ(pr::Encode(*back->Read()), R"({"msgId":6,"state":1,"aimingRate":0.5,"aimingAngle":20.0})");
  // Then the clock goes on from where it stopped, for both.
  EXPECT_EQ(pr::ParseRoundTimer(*back->Read())->timer, stoppedAt);
  for (const auto& msg : ReadUpTo(*duel.a, pr::MsgId::OpponentBack))
    EXPECT_EQ(pr::Encode(msg), R"({"msgId":13,"seconds":2})");
  EXPECT_EQ(pr::ParseRoundTimer(*duel.a->Read())->timer, stoppedAt);

  // The duel goes on on the same turn, through the new connection, and counts once.
  duel.b = std::move(back);
  duel.Aim(*duel.a, 1, 30, pr::MsgId::Shot);
  ASSERT_EQ(pr::MsgIdOf(*duel.b->ReadSkippingTimers()), pr::MsgId::Shot);
  auto round = duel.b->ReadUntil(pr::MsgId::RoundStart);
  ASSERT_TRUE(round);
  EXPECT_EQ(pr::ParseRoundStart(*round)->uid, uidB);
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), pr::kPkWon});
  duel.b->Send(pr::PkEndRequest{uidB, pr::kPkLost});
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::PkEnd));
  std::string uidA = duel.a->Uid();
  auto storage = StopAndOpenStorage();
  auto winner = storage->PkRankOf(uidA), loser = storage->PkRankOf(uidB);
  ASSERT_TRUE(winner && loser);
  EXPECT_EQ(winner->pkCount, 1);
  EXPECT_EQ(winner->pkVictory, 1);
  EXPECT_EQ(loser->pkDefeat, 1);
}

TEST_F(RejoinTest, PastTheHoldTheDuelEndsAsForAnyLostConnection) {
  StartServer({{"rejoinSeconds", 1}, {"roundSeconds", 30}, {"shotLandingMs", 5000}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  std::string uidB = duel.b->Uid();
  // b drops while a's shot is landing (a winner needs a shot).
  duel.Aim(*duel.a, 1, 30, pr::MsgId::Shot);
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::Shot));
  duel.b->Close();
  ReadUpTo(*duel.a, pr::MsgId::OpponentAway);
  auto end = duel.a->Read();
  ASSERT_TRUE(end);
  EXPECT_EQ(pr::Encode(*end), R"({"msgId":8})");
  EXPECT_EQ(RejoinState(*Rejoining(server->tcpPort(), uidB, duel.battleId)), pr::kRejoinRefused);
  // a's report counts: b left on its own.
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), pr::kPkWon});
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
  std::string uidA = duel.a->Uid();
  auto storage = StopAndOpenStorage();
  auto winner = storage->PkRankOf(uidA);
  ASSERT_TRUE(winner);
  EXPECT_EQ(winner->pkVictory, 1);
}

TEST_F(RejoinTest, OnlyTheHeldSidesOwnUidRejoinsAndOnlyOnce) {
  StartServer({{"rejoinSeconds", 20}, {"roundSeconds", 30}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  std::string uidB = duel.b->Uid();
  duel.b->Close();
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentAway));

  auto stranger = LoggedIn();
  stranger->Send(pr::RejoinRequest{stranger->Uid(), duel.battleId});
  EXPECT_EQ(RejoinState(*stranger), pr::kRejoinRefused);
  // The side still playing, from a second connection of its own.
  EXPECT_EQ(RejoinState(*Rejoining(server->tcpPort(), duel.a->Uid(), duel.battleId)), pr::kRejoinRefused);
  // b under the alias a knows it by: that never logs in, so it never rejoins.
  auto alias = Client();
  alias->Send(pr::LoginRequest{duel.aliasOfB});
  EXPECT_TRUE(alias->WaitClosed());
  EXPECT_EQ(RejoinState(*Rejoining(server->tcpPort(), uidB, duel.battleId + 1)), pr::kRejoinRefused);

  // Two connections of b at once: one gets the seat, the other is refused.
  auto first = LoggedIn(uidB), second = LoggedIn(uidB);
  first->Send(pr::RejoinRequest{uidB, duel.battleId});
  second->Send(pr::RejoinRequest{uidB, duel.battleId});
  std::vector<int> states = {RejoinState(*first), RejoinState(*second)};
  std::ranges::sort(states);
  EXPECT_EQ(states, (std::vector<int>{pr::kRejoined, pr::kRejoinRefused}));
  EXPECT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentBack));
}

TEST_F(RejoinTest, AFreshConnectionTakesOverItsSilentOldOneAndNoOtherDoes) {
  StartServer({{"rejoinSeconds", 20}, {"roundSeconds", 30}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  std::string uidB = duel.b->Uid();
  auto stranger = LoggedIn();
  struct Case {
    const char* what;
    std::function<std::unique_ptr<LineClient>()> rejoin;
  };
  // b's first connection stays open throughout; none of these may take its seat.
  const Case refused[] = {
      {"another UID", [&] { return Rejoining(server->tcpPort(), stranger->Uid(), duel.battleId); }},
      {"the other side's UID", [&] { return Rejoining(server->tcpPort(), duel.a->Uid(), duel.battleId); }},
      {"an unknown battle", [&] { return Rejoining(server->tcpPort(), uidB, duel.battleId + 1); }},
      {"while the old connection still talks",
       [&] {
         duel.b->Send(pr::RoundAck{uidB, duel.battleId});
         return Rejoining(server->tcpPort(), uidB, duel.battleId);
       }},
  };
  for (const auto& c : refused) EXPECT_EQ(RejoinState(*c.rejoin()), pr::kRejoinRefused) << c.what;
  // The alias a knows b by never logs in, so it never gets as far as a rejoin.
  auto alias = Client();
  alias->Send(pr::LoginRequest{duel.aliasOfB});
  EXPECT_TRUE(alias->WaitClosed());

  // b's old link goes silent past the server's second of grace (no FIN reaches it); then
  // a fresh connection of b takes over: the old one is closed, a sees the hold and the return.
  duel.b->ReadAll(1500ms);
  auto back = Rejoining(server->tcpPort(), uidB, duel.battleId);
  ASSERT_EQ(RejoinState(*back), pr::kRejoined);
  EXPECT_TRUE(duel.b->WaitClosed());
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentAway));
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentBack));
  duel.b = std::move(back);
  // The duel goes on through the fresh connection and counts once.
  ASSERT_TRUE(duel.Shoot(*duel.a));
  ASSERT_TRUE(duel.Report(pr::kPkWon, pr::kPkLost));
  std::string uidA = duel.a->Uid();
  auto storage = StopAndOpenStorage();
  auto winner = storage->PkRankOf(uidA);
  ASSERT_TRUE(winner);
  EXPECT_EQ(winner->pkCount, 1);
  EXPECT_EQ(winner->pkVictory, 1);
}

TEST_F(RejoinTest, ARejoinReplaysFromTheLinesItsClientSawWhileTheyAreKept) {
  struct Case {
    const char* what;
    int maxLines;
    // The lines the client says it saw, given the `read` it really read and where the aims began.
    std::size_t (*seen)(std::size_t read, std::size_t firstAim);
    bool rejoined;
  };
  const Case cases[] = {
      {"the aims were lost in flight", 64, [](std::size_t, std::size_t firstAim) { return firstAim; }, true},
      {"nothing was lost", 64, [](std::size_t read, std::size_t) { return read; }, true},
      {"claims more than was sent", 64, [](std::size_t read, std::size_t) { return read + 1000; }, false},
      {"missed more than is kept", 3, [](std::size_t, std::size_t) -> std::size_t { return 0; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartServer({{"rejoinSeconds", 20}, {"roundSeconds", 30}, {"rejoinMaxLines", c.maxLines}});
    Duel duel = MatchTwo(LoggedIn(), LoggedIn());
    std::string uidB = duel.b->Uid();
    duel.a->Send(pr::ReadyRequest{duel.a->Uid(), duel.battleId});
    duel.b->Send(pr::ReadyRequest{uidB, duel.battleId});
    ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::RoundStart));
    for (int i = 1; i <= 3; ++i) duel.Aim(*duel.a, 0.25 * i, 10.0 * i);
    // Every line b reads after its match reply, up to the last aim.
    std::vector<std::string> read;
    std::size_t firstAim = 0;
    for (int aims = 0; aims < 3;) {
      auto line = duel.b->ReadLine();
      ASSERT_TRUE(line);
      if (pr::MsgIdOf(Json::parse(*line)) == pr::MsgId::Aiming && aims++ == 0) firstAim = read.size();
      read.push_back(*line);
    }
    // Then b's old link goes quiet past the server's second of grace, and never closes.
    duel.a->ReadAll(1500ms);

    auto back = std::make_unique<LineClient>(server->tcpPort());
    ASSERT_EQ(back->Login(uidB).uid, uidB);
    std::size_t seen = c.seen(read.size(), firstAim);
    back->Send(pr::RejoinRequest{uidB, duel.battleId, static_cast<std::int64_t>(seen)});
    ASSERT_EQ(RejoinState(*back), c.rejoined ? pr::kRejoined : pr::kRejoinRefused);
    EXPECT_TRUE(duel.b->WaitClosed());
    if (!c.rejoined) {
      // The replay could not be whole: the duel ends as for a side that did not come back.
      EXPECT_TRUE(duel.a->ReadUntil(pr::MsgId::BattleEnd));
      continue;
    }
    // What it had not seen, in order; then only timers (missed ones, and the clock going on).
    for (std::size_t i = seen; i < read.size(); ++i) EXPECT_EQ(back->ReadLine(), read[i]);
    auto next = back->Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(pr::MsgIdOf(*next), pr::MsgId::RoundTimer) << *next;
    EXPECT_TRUE(duel.a->ReadUntil(pr::MsgId::OpponentBack));
  }
}

TEST_F(RejoinTest, ASideThatEndsItsOwnDuelIsNotHeld) {
  StartServer({{"rejoinSeconds", 20}, {"roundSeconds", 30}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  duel.b->Send(pr::BattleEndRequest{duel.b->Uid(), duel.battleId, 0});
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::BattleEnd));
  duel.b->Close();
  auto end = duel.a->ReadSkippingTimers();
  ASSERT_TRUE(end);
  EXPECT_EQ(pr::Encode(*end), R"({"msgId":8})");
  EXPECT_EQ(RejoinState(*Rejoining(server->tcpPort(), duel.b->Uid(), duel.battleId)), pr::kRejoinRefused);
}

}  // namespace
}  // namespace qv::server::test
