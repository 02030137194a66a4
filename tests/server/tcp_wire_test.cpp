// What goes on the wire, byte for byte, and hostile input beside a running duel.

#include <regex>

#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using WireTest = TcpServerTest;

// Raw lines as the server writes them: members in the listed order, one LF each.
TEST_F(WireTest, EveryServerMessageKeepsItsMemberOrder) {
  auto a = Client();
  a->Send(pr::IdRequest{});
  auto idLine = a->ReadLine();
  ASSERT_TRUE(idLine);
  EXPECT_TRUE(std::regex_match(*idLine, std::regex(R"(\{"msgId":1,"UID":"[A-Za-z0-9_-]{22}"\})"))) << *idLine;
  std::string uidA = pr::ParseIdReply(*pr::ParseMessage(*idLine))->uid;
  a->Send(pr::LoginRequest{uidA});
  auto loginLine = a->ReadLine();
  ASSERT_TRUE(loginLine);
  EXPECT_TRUE(std::regex_match(*loginLine, std::regex(R"(\{"msgId":2,"UID":"[A-Za-z0-9_-]{22}","nickname":"[^"]+"\})")))
      << *loginLine;
  a->self = *pr::ParseLoginReply(*pr::ParseMessage(*loginLine));

  auto b = LoggedIn();
  a->Send(Request(a->Uid(), -10.5, 1.25, 10.5, -1.25));
  a->Send(pr::LoginRequest{a->Uid()});
  ASSERT_TRUE(a->ReadLine());
  b->Send(Request(b->Uid(), -11.0, 2.0, 11.0, -2.0));
  auto matchLine = a->ReadLine();
  ASSERT_TRUE(matchLine);
  EXPECT_TRUE(std::regex_match(
      *matchLine,
      std::regex(R"(\{"msgId":3,"state":0,"battleId":[0-9]+,"heros":\[)"
                 R"(\{"UID":"[^"]+","nickname":"[^"]+","heroId":2,"weapon":3,"x":-10\.5,"y":1\.25\},)"
                 R"(\{"UID":"[^"]+","nickname":"[^"]+","heroId":2,"weapon":3,"x":11\.0,"y":-2\.0\}\]\})")))
      << *matchLine;
  auto otherMatch = b->ReadLine();
  ASSERT_TRUE(otherMatch);
  std::string aliasOfA = pr::ParseMatchReply(*pr::ParseMessage(*otherMatch))->heros[0].uid;
  Duel duel{std::move(a), std::move(b), pr::ParseMatchReply(*pr::ParseMessage(*matchLine))->battleId, aliasOfA, {}};
  duel.a->Send(pr::ReadyRequest{duel.a->Uid(), duel.battleId});
  duel.b->Send(pr::ReadyRequest{duel.b->Uid(), duel.battleId});
  EXPECT_EQ(duel.b->ReadLine(), R"({"msgId":4})");
  EXPECT_EQ(duel.b->ReadLine(), R"({"msgId":5,"state":0,"UID":")" + duel.aliasOfA + R"("})");
  EXPECT_EQ(duel.b->ReadLine(), R"({"msgId":10,"timer":2})");
  duel.Aim(*duel.a, 0.5, 12.0);
  std::optional<std::string> line;
  line = duel.b->ReadLine();
  while (line && line->rfind(R"({"msgId":10,)", 0) == 0) line = duel.b->ReadLine();
  EXPECT_EQ(line, R"({"msgId":6,"state":1,"aimingRate":0.5,"aimingAngle":12.0})");
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), 1});
  while ((line = duel.a->ReadLine()) && line->find(R"("msgId":11)") == std::string::npos) {}
  EXPECT_EQ(line, R"({"msgId":11})");
  duel.a->Send(pr::BestScoreRequest{duel.a->Uid(), 7});
  EXPECT_EQ(duel.a->ReadLine(), R"({"msgId":9,"state":0})");
  duel.a->Send(pr::BattleEndRequest{duel.a->Uid(), duel.battleId, 0});
  EXPECT_EQ(duel.a->ReadLine(), R"({"msgId":8})");
}

TEST_F(WireTest, HostileClientsDoNotDisturbADuelBesideThem) {
  StartServer({{"roundSeconds", 30}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  auto relaysOnce = [&](double angle) {
    duel.Aim(*duel.a, 0.5, angle);
    auto msg = duel.b->ReadSkippingTimers();
    return msg && pr::ParseAimRelay(*msg) && pr::ParseAimRelay(*msg)->aimingAngle == angle;
  };

  // Garbage of every kind, logged in and not: dropped, the connection answers on.
  auto garbage = LoggedIn();
  for (const char* line : {"hello", "{", "[]", "{}", R"({"msgId":"2"})", R"({"msgId":-1})", R"({"msgId":99,"UID":"x"})",
                           R"({"msgId":10,"timer":3})", "\xff\xfe{}", R"({"msgId":6,"UID":"x","battleId":1})", ""})
    garbage->SendRaw(std::string(line) + "\n");
  garbage->Send(pr::BattleEndRequest{garbage->Uid(), 0, 0});
  EXPECT_EQ(garbage->ReadLine(), R"({"msgId":8})");
  EXPECT_TRUE(relaysOnce(1.0));

  // A line ending in CR LF is not a message; the connection stays.
  auto crlf = LoggedIn();
  crlf->SendRaw(pr::Encode(pr::BattleEndRequest{crlf->Uid(), 0, 0}) + "\r\n");
  crlf->Send(pr::LoginRequest{crlf->Uid()});
  EXPECT_EQ(pr::MsgIdOf(*crlf->Read()), pr::MsgId::Login);
  EXPECT_TRUE(relaysOnce(2.0));

  // A 10 MB line closes that one connection.
  auto huge = LoggedIn();
  std::string big(10 * 1024 * 1024, 'x');
  huge->SendRaw(big);  // may fail part way once the server has closed
  EXPECT_TRUE(huge->WaitClosed());
  EXPECT_TRUE(relaysOnce(3.0));

  // A client that closes mid-line, before and after login.
  {
    auto cut = Client();
    cut->SendRaw(R"({"msgId":1,"UI)");
  }
  {
    auto cut = LoggedIn();
    cut->SendRaw(R"({"msgId":3,"UID":")");
  }
  EXPECT_TRUE(relaysOnce(4.0));

  // A flood closes that connection too.
  auto flood = LoggedIn();
  std::string burst;
  for (int i = 0; i < 500; ++i) burst += pr::Encode(pr::LoginRequest{flood->Uid()}) + "\n";
  flood->SendRaw(burst);
  EXPECT_TRUE(flood->WaitClosed());
  EXPECT_TRUE(relaysOnce(5.0));

  // The duel itself went on untouched: its shot and the next round still come.
  duel.Aim(*duel.a, 0.5, 6.0, pr::MsgId::Shot);
  EXPECT_EQ(pr::MsgIdOf(*duel.b->ReadSkippingTimers()), pr::MsgId::Shot);
  EXPECT_EQ(pr::ParseRoundStart(*duel.b->ReadSkippingTimers())->uid, duel.b->Uid());
}

TEST_F(WireTest, APeerThatStopsReadingIsClosedRatherThanBuffered) {
  StartServer({{"roundSeconds", 30}, {"maxPendingWriteBytes", 4096}, {"maxAimsPerSecond", 100000},
               {"maxLinesPerSecond", 100000}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  // b never reads; a's aims pile up for it until the cap (kernel buffers first).
  EXPECT_TRUE(PourAimsUntilTheReaderIsDropped(duel)) << "b was never dropped, so a was never told the duel ended";
}

TEST_F(WireTest, TheStartLineNamesThePortsAndTheDatabaseAndSigtermEndsCleanly) {
  EXPECT_TRUE(std::regex_match(server->startLine(),
                               std::regex(R"(quivra-server listening tcp=[1-9][0-9]* http=[0-9]+ admin=[1-9][0-9]* db=sqlite:.*/quivra\.db)")))
      << server->startLine();
  EXPECT_TRUE(server->Terminate());
}

}  // namespace
}  // namespace qv::server::test
