// Duels: rounds and timers, the turn-checked relay, disconnects and which results count.

#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using DuelTest = TcpServerTest;

/// Everything `c` receives until its answer to a login probe, timers left out.
std::vector<std::string> DrainToProbe(LineClient& c) {
  c.Send(pr::LoginRequest{c.Uid()});
  std::vector<std::string> seen;
  while (auto msg = c.ReadSkippingTimers()) {
    if (pr::MsgIdOf(*msg) == pr::MsgId::Login) break;
    seen.push_back(pr::Encode(*msg));
  }
  return seen;
}

TEST_F(DuelTest, RoundsAlternateTimersCountDownAndARoundTimesOut) {
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  // a's round runs out: 2, 1, 0 on both sides, then b's round.
  for (auto* c : {duel.a.get(), duel.b.get()}) {
    for (int expected : {2, 1, 0}) {
      auto timer = c->Read();
      ASSERT_TRUE(timer);
      EXPECT_EQ(pr::Encode(*timer), pr::Encode(pr::RoundTimer{expected}));
    }
    auto next = c->Read();
    ASSERT_TRUE(next);
    EXPECT_EQ(pr::Encode(*next), pr::Encode(pr::RoundStart{pr::kRoundStarted, duel.NameOf(*duel.b, *c)}));
  }
  // b shoots: a sees the shot and, once it has landed, its own round again.
  duel.Aim(*duel.b, 0.75, 300.5, pr::MsgId::Shot);
  auto shot = duel.a->ReadSkippingTimers();
  ASSERT_TRUE(shot);
  EXPECT_EQ(pr::Encode(*shot), R"({"msgId":7,"state":1,"aimingRate":0.75,"aimingAngle":300.5})");
  auto round = duel.a->ReadSkippingTimers();
  ASSERT_TRUE(round);
  EXPECT_EQ(pr::ParseRoundStart(*round)->uid, duel.a->Uid());
  // Acknowledgements change nothing.
  duel.a->Send(pr::RoundAck{duel.a->Uid(), duel.battleId});
  EXPECT_TRUE(DrainToProbe(*duel.a).empty());
}

TEST_F(DuelTest, OnlyTheSideOnTurnIsRelayedWithItsValuesAndOneShotPerRound) {
  StartServer({{"roundSeconds", 30}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  // Off turn, out of range or for another battle: dropped.
  duel.Aim(*duel.b, 0.5, 10.0);
  duel.Aim(*duel.b, 0.5, 10.0, pr::MsgId::Shot);
  duel.Aim(*duel.a, 1.5, 10.0);
  duel.Aim(*duel.a, -0.1, 10.0);
  duel.Aim(*duel.a, 0.5, 360.5);
  duel.Aim(*duel.a, 0.5, -361.0);
  duel.a->Send(pr::AimRequest{pr::MsgId::Aiming, duel.a->Uid(), duel.battleId + 1, 0.5, 1.0});
  EXPECT_TRUE(DrainToProbe(*duel.b).empty());
  EXPECT_TRUE(DrainToProbe(*duel.a).empty());

  // On turn: relayed unchanged, at the edges of the ranges too.
  duel.Aim(*duel.a, 0.0, -360.0);
  duel.Aim(*duel.a, 1.0, 360.0);
  duel.Aim(*duel.a, 0.3125, 285.0);
  duel.Aim(*duel.a, 0.5, 75.0, pr::MsgId::Shot);
  duel.Aim(*duel.a, 0.6, 76.0, pr::MsgId::Shot);  // a second shot in one round
  duel.Aim(*duel.a, 0.6, 76.0);                   // aiming after the shot
  std::vector<std::string> expected = {
      R"({"msgId":6,"state":1,"aimingRate":0.0,"aimingAngle":-360.0})",
      R"({"msgId":6,"state":1,"aimingRate":1.0,"aimingAngle":360.0})",
      R"({"msgId":6,"state":1,"aimingRate":0.3125,"aimingAngle":285.0})",
      R"({"msgId":7,"state":1,"aimingRate":0.5,"aimingAngle":75.0})",
  };
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto msg = duel.b->ReadSkippingTimers();
    ASSERT_TRUE(msg);
    seen.push_back(pr::Encode(*msg));
  }
  EXPECT_EQ(seen, expected);
  // Then b's round, with nothing of the dropped ones in between.
  auto round = duel.b->ReadSkippingTimers();
  ASSERT_TRUE(round);
  EXPECT_EQ(pr::ParseRoundStart(*round)->uid, duel.b->Uid());
}

TEST_F(DuelTest, NothingCrossesBetweenBattles) {
  StartServer({{"roundSeconds", 30}});
  Duel one = MatchTwo(LoggedIn(), LoggedIn());
  Duel two = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(one.Ready());
  ASSERT_TRUE(two.Ready());
  ASSERT_NE(one.battleId, two.battleId);
  // a of battle one names battle two: dropped.
  one.a->Send(pr::AimRequest{pr::MsgId::Aiming, one.a->Uid(), two.battleId, 0.5, 1.0});
  one.a->Send(pr::AimRequest{pr::MsgId::Shot, one.a->Uid(), two.battleId, 0.5, 1.0});
  one.a->Send(pr::ReadyRequest{one.a->Uid(), two.battleId});
  for (auto* c : {one.a.get(), one.b.get(), two.a.get(), two.b.get()}) EXPECT_TRUE(DrainToProbe(*c).empty());
  // Each battle's aims reach its own opponent only.
  one.Aim(*one.a, 0.1, 1.0);
  two.Aim(*two.a, 0.2, 2.0);
  EXPECT_EQ(pr::Encode(*one.b->ReadSkippingTimers()), R"({"msgId":6,"state":1,"aimingRate":0.1,"aimingAngle":1.0})");
  EXPECT_EQ(pr::Encode(*two.b->ReadSkippingTimers()), R"({"msgId":6,"state":1,"aimingRate":0.2,"aimingAngle":2.0})");
  EXPECT_TRUE(DrainToProbe(*one.a).empty());
  EXPECT_TRUE(DrainToProbe(*two.a).empty());
}

TEST_F(DuelTest, AShotJustAfterTheRoundRanOutStillCounts) {
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  auto zero = pr::Encode(pr::RoundTimer{0});
  while (auto msg = duel.a->Read())
    if (pr::Encode(*msg) == zero) break;
  duel.Aim(*duel.a, 0.9, 45.0, pr::MsgId::Shot);
  std::vector<std::string> seen;
  while (auto msg = duel.b->Read()) {
    if (pr::MsgIdOf(*msg) == pr::MsgId::RoundStart) break;
    if (pr::MsgIdOf(*msg) != pr::MsgId::RoundTimer) seen.push_back(pr::Encode(*msg));
  }
  EXPECT_EQ(seen, std::vector<std::string>{R"({"msgId":7,"state":1,"aimingRate":0.9,"aimingAngle":45.0})"});
}

TEST_F(DuelTest, AimingFasterThanTheCapIsThinnedOut) {
  StartServer({{"roundSeconds", 30}, {"maxAimsPerSecond", 10}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  for (int i = 0; i < 40; ++i) duel.Aim(*duel.a, 0.5, static_cast<double>(i));
  // a's probe is answered once its aims are handled; their relays to b are queued by then.
  EXPECT_TRUE(DrainToProbe(*duel.a).empty());
  auto relayed = DrainToProbe(*duel.b);
  EXPECT_GE(relayed.size(), 10u);
  EXPECT_LE(relayed.size(), 20u);
  EXPECT_EQ(relayed.front(), R"({"msgId":6,"state":1,"aimingRate":0.5,"aimingAngle":0.0})");
}

TEST_F(DuelTest, ADisconnectMidDuelEndsItForTheOtherSideAtOnce) {
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  duel.b->Close();
  auto end = duel.a->ReadSkippingTimers();
  ASSERT_TRUE(end);
  EXPECT_EQ(pr::Encode(*end), R"({"msgId":8})");
  // No rounds follow for a battle that has ended.
  EXPECT_TRUE(DrainToProbe(*duel.a).empty());
}

TEST_F(DuelTest, AReportStopsTheRoundsAndEveryEightIsAnswered) {
  StartServer({{"resultGraceMs", 10000}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), pr::kPkWon});
  ASSERT_EQ(pr::Encode(*duel.a->ReadUntil(pr::MsgId::PkEnd)), R"({"msgId":11})");
  // What b was sent before the report comes before its probe's answer; past a
  // whole tick after it, no timer and no round follow.
  DrainToProbe(*duel.b);
  EXPECT_FALSE(duel.b->ReadLine(1500ms));
  duel.a->Send(pr::BattleEndRequest{duel.a->Uid(), duel.battleId, 0});
  EXPECT_EQ(pr::Encode(*duel.a->Read()), R"({"msgId":8})");
  duel.a->Send(pr::BattleEndRequest{duel.a->Uid(), duel.battleId, 0});  // with no battle left
  EXPECT_EQ(pr::Encode(*duel.a->Read()), R"({"msgId":8})");
}

// Which results enter the rankings. Each row is one duel between fresh identities.
TEST_F(DuelTest, OnlyTrustedResultsAreCounted) {
  StartServer({{"roundSeconds", 30}});
  struct Row {
    const char* name;
    std::function<void(Duel&)> play;
    int aWins, bWins;  // counted victories afterwards
  };
  auto report = [](LineClient& c, int pk) {
    c.Send(pr::PkEndRequest{c.Uid(), pk});
    ASSERT_TRUE(c.ReadUntil(pr::MsgId::PkEnd));
  };
  auto shoot = [](Duel& d, LineClient& c) { ASSERT_TRUE(d.Shoot(c)); };
  auto dropAfterReport = [&](Duel& d) {
    report(*d.a, 1);
    d.b->Close();
    d.a->Send(pr::BattleEndRequest{d.a->Uid(), d.battleId, 0});
    ASSERT_TRUE(d.a->ReadUntil(pr::MsgId::BattleEnd));
  };
  const std::vector<Row> rows = {
      {"both agree", [&](Duel& d) { shoot(d, *d.a), report(*d.a, 1), report(*d.b, 2); }, 1, 0},
      {"both agree, loser first and the winner after its part ended",
       [&](Duel& d) {
         shoot(d, *d.b);
         report(*d.b, 1);
         d.b->Send(pr::BattleEndRequest{d.b->Uid(), d.battleId, 0});
         ASSERT_TRUE(d.b->ReadUntil(pr::MsgId::BattleEnd));
         report(*d.a, 2);
       },
       0, 1},
      {"both agree and nobody shot", [&](Duel& d) { report(*d.a, 1), report(*d.b, 2); }, 0, 0},
      {"both agree on the side that never shot", [&](Duel& d) { shoot(d, *d.a), report(*d.a, 2), report(*d.b, 1); },
       0, 0},
      {"both claim the win", [&](Duel& d) { shoot(d, *d.b), report(*d.a, 1), report(*d.b, 1); }, 0, 0},
      {"one report, then the other drops its connection", [&](Duel& d) { shoot(d, *d.a), dropAfterReport(d); }, 1, 0},
      {"an early win claimed without a shot, then the other drops", dropAfterReport, 0, 0},
      {"a lone report after the other side was sent 8",
       [&](Duel& d) {
         shoot(d, *d.a);
         d.b->Send(pr::BattleEndRequest{d.b->Uid(), d.battleId, 0});
         ASSERT_TRUE(d.b->ReadUntil(pr::MsgId::BattleEnd));
         ASSERT_TRUE(d.a->ReadUntil(pr::MsgId::BattleEnd));
         d.b->Close();
         report(*d.a, 1);
       },
       0, 0},
      {"a lone report and the other stays silent past the grace",
       [&](Duel& d) {
         shoot(d, *d.a);
         report(*d.a, 1);
         ASSERT_TRUE(d.b->ReadUntil(pr::MsgId::BattleEnd));  // told it is over
         report(*d.b, 2);                                   // too late: the battle is gone
       },
       0, 0},
  };
  std::vector<std::pair<std::string, std::string>> uids;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Duel duel = MatchTwo(LoggedIn(), LoggedIn());
    ASSERT_TRUE(duel.Ready());
    row.play(duel);
    uids.emplace_back(duel.a->Uid(), duel.b->Uid());
  }
  // An offline duel reported after reconnecting: acknowledged, not counted.
  auto offline = LoggedIn();
  report(*offline, 1);

  auto storage = StopAndOpenStorage();
  auto wins = [&](const std::string& uid) {
    auto entry = storage->PkRankOf(uid);
    return entry ? entry->pkVictory : 0;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(wins(uids[i].first), rows[i].aWins);
    EXPECT_EQ(wins(uids[i].second), rows[i].bWins);
    bool counted = rows[i].aWins + rows[i].bWins > 0;
    EXPECT_EQ(storage->PkRankOf(uids[i].first).has_value(), counted);
    EXPECT_EQ(storage->PkRankOf(uids[i].second).has_value(), counted);
  }
  EXPECT_FALSE(storage->PkRankOf(offline->Uid()));
}

// One pair of identities counts only so many duels a day, whoever wins; others are not held back.
TEST_F(DuelTest, APairCountsOnlySoManyDuelsADay) {
  StartServer({{"roundSeconds", 30}, {"pairDuelsPerDay", 2}});
  std::string a = LoggedIn()->Uid(), b = LoggedIn()->Uid(), c = LoggedIn()->Uid();
  auto play = [&](const std::string& left, const std::string& right, bool leftWins) {
    Duel duel = MatchTwo(LoggedIn(left), LoggedIn(right));
    ASSERT_TRUE(duel.Ready());
    ASSERT_TRUE(duel.Shoot(leftWins ? *duel.a : *duel.b));
    ASSERT_TRUE(leftWins ? duel.Report(1, 2) : duel.Report(2, 1));
    for (auto* side : {duel.a.get(), duel.b.get()}) {
      side->Send(pr::BattleEndRequest{side->Uid(), duel.battleId, 0});
      ASSERT_TRUE(side->ReadUntil(pr::MsgId::BattleEnd));
    }
  };
  play(a, b, true);
  play(a, b, false);
  play(b, a, false);  // a third between them, sides swapped: not counted
  play(a, c, true);

  auto storage = StopAndOpenStorage();
  auto record = [&](const std::string& uid) {
    auto e = storage->PkRankOf(uid);
    return e ? std::pair{e->pkCount, e->pkVictory} : std::pair<std::int64_t, std::int64_t>{0, 0};
  };
  EXPECT_EQ(record(a), (std::pair<std::int64_t, std::int64_t>{3, 2}));
  EXPECT_EQ(record(b), (std::pair<std::int64_t, std::int64_t>{2, 1}));
  EXPECT_EQ(record(c), (std::pair<std::int64_t, std::int64_t>{1, 0}));
}

// Closing the app does not escape a loss: the survivor plays on offline and reports
// over a fresh connection (its 11, then an 8 naming the battle), as the game does.
TEST_F(DuelTest, TheSurvivorOfAWalkOutReportsOverAFreshConnection) {
  StartServer({{"roundSeconds", 30}});
  struct Row {
    const char* name;
    bool survivorShot;
    std::function<void(Duel&, const std::string& walker)> after;  // once the survivor is gone too
    int survivorWins;
  };
  auto lateReport = [&](const std::string& uid, int pk, std::int64_t battleId) {
    auto fresh = LoggedIn(uid);
    fresh->Send(pr::PkEndRequest{uid, pk});
    ASSERT_TRUE(fresh->ReadUntil(pr::MsgId::PkEnd));
    fresh->Send(pr::BattleEndRequest{uid, battleId, 0});
    ASSERT_TRUE(fresh->ReadUntil(pr::MsgId::BattleEnd));
  };
  const std::vector<Row> rows = {
      {"the survivor's win", true, [&](Duel& d, const std::string&) { lateReport(d.a->Uid(), 1, d.battleId); }, 1},
      {"the survivor's win without a shot", false,
       [&](Duel& d, const std::string&) { lateReport(d.a->Uid(), 1, d.battleId); }, 0},
      {"a report naming another battle", true,
       [&](Duel& d, const std::string&) { lateReport(d.a->Uid(), 1, d.battleId ^ 1); }, 0},
      {"the walker's own late claim", true,
       [&](Duel& d, const std::string& walker) { lateReport(walker, 1, d.battleId); }, 0},
  };
  std::vector<std::pair<std::string, std::string>> uids;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Duel duel = MatchTwo(LoggedIn(), LoggedIn());
    ASSERT_TRUE(duel.Ready());
    if (row.survivorShot) {
      ASSERT_TRUE(duel.Shoot(*duel.a));
    }
    std::string walker = duel.b->Uid();
    duel.b->Close();
    ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::BattleEnd));
    duel.a->Close();  // the game closes its channel on the 8 and plays on offline
    row.after(duel, walker);
    uids.emplace_back(duel.a->Uid(), walker);
  }
  auto storage = StopAndOpenStorage();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    auto survivor = storage->PkRankOf(uids[i].first);
    auto walker = storage->PkRankOf(uids[i].second);
    EXPECT_EQ(survivor ? survivor->pkVictory : 0, rows[i].survivorWins);
    EXPECT_EQ(walker ? walker->pkDefeat : 0, rows[i].survivorWins);
    EXPECT_FALSE(walker && walker->pkVictory);
  }
}

}  // namespace
}  // namespace qv::server::test
