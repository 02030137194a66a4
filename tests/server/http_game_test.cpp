// The whole quivra-server: rankings built through the game service's score and
// duel messages read back over HTTP in order, with the right own rank.
#include <gtest/gtest.h>

#include <thread>

#include "tests/server/http_test_support.h"
#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using nlohmann::json;

class HttpThroughGameTest : public TcpServerTest {
 protected:
  json Get(const std::string& target) {
    return testing::Client(server->httpPort()).Get(target).Json();
  }
  void PostScore(LineClient& c, std::int64_t score) {
    c.Send(pr::BestScoreRequest{c.Uid(), score});
    ASSERT_TRUE(c.ReadUntil(pr::MsgId::BestScore));
  }
  // The duel's counting is the game service's; poll until it shows, on a generous deadline.
  json PkRankingOnceCounted(const std::string& uid, std::size_t entries) {
    auto end = std::chrono::steady_clock::now() + 10s;
    json j;
    do {
      j = Get("/game-api/api/rank/pk/" + uid + "/30");
      if (j["data"]["rankList"].size() >= entries) break;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return j;
  }
};

TEST_F(HttpThroughGameTest, ScoreAndDuelMessagesMakeTheRankings) {
  StartServer({{"roundSeconds", 30}});
  ASSERT_NE(server->httpPort(), 0);
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_NE(duel.battleId, 0);
  ASSERT_TRUE(duel.Ready());
  // a shoots, and both sides agree that a won.
  ASSERT_TRUE(duel.Shoot(*duel.a));
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), 1});
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
  duel.b->Send(pr::PkEndRequest{duel.b->Uid(), 2});
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::PkEnd));

  auto c = LoggedIn();
  PostScore(*duel.a, 300);
  PostScore(*duel.b, 900);
  PostScore(*c, 500);
  PostScore(*duel.a, 100);  // not a best: a keeps 300

  json score = Get("/game-api/api/rank/score/" + duel.a->Uid() + "/30");
  ASSERT_EQ(score["code"], 200) << score.dump();
  json list = score["data"]["rankList"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["nickname"], duel.b->self.nickname);
  EXPECT_EQ(list[0]["score"], 900);
  EXPECT_EQ(list[1]["nickname"], c->self.nickname);
  EXPECT_EQ(list[2]["nickname"], duel.a->self.nickname);
  EXPECT_EQ(list[2]["score"], 300);
  EXPECT_EQ(score["data"]["myRank"]["rank"], 3);
  EXPECT_EQ(score["data"]["myRank"]["nickname"], duel.a->self.nickname);

  json pk = PkRankingOnceCounted(duel.b->Uid(), 2);
  ASSERT_EQ(pk["data"]["rankList"].size(), 2u) << pk.dump();
  json first = pk["data"]["rankList"][0];
  EXPECT_EQ(first["nickname"], duel.a->self.nickname);
  EXPECT_EQ(first["pkCount"], 1);
  EXPECT_EQ(first["pkVictory"], 1);
  EXPECT_EQ(first["pkDefeat"], 0);
  EXPECT_EQ(first["pkWin"], "100.00");
  EXPECT_EQ(pk["data"]["rankList"][1]["nickname"], duel.b->self.nickname);
  EXPECT_EQ(pk["data"]["rankList"][1]["pkWin"], "0.00");
  EXPECT_EQ(pk["data"]["myRank"]["rank"], 2);
  // c never fought: out of the duel ranking.
  EXPECT_TRUE(Get("/game-api/api/rank/pk/" + c->Uid() + "/30")["data"]["myRank"].is_null());
}

TEST_F(HttpThroughGameTest, AnOpponentLearnsNoUidAndNothingItCarriedLogsInOrRenames) {
  StartServer({{"roundSeconds", 30}});
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_NE(duel.battleId, 0);
  for (const std::string& alias : {duel.aliasOfA, duel.aliasOfB}) {
    EXPECT_GE(alias.size(), 22u);
    EXPECT_NE(alias, duel.a->Uid());
    EXPECT_NE(alias, duel.b->Uid());
  }
  EXPECT_NE(duel.aliasOfA, duel.aliasOfB);
  ASSERT_TRUE(duel.Ready());

  // While the battle runs, an alias is refused as a login outright.
  auto thief = Client();
  thief->Send(pr::LoginRequest{duel.aliasOfB});
  EXPECT_FALSE(thief->Read());

  // A whole duel: each side aims and shoots, and both report.
  duel.Aim(*duel.a, 0.5, 10.0);
  duel.Aim(*duel.a, 0.9, 20.0, pr::MsgId::Shot);
  auto round = duel.b->ReadUntil(pr::MsgId::RoundStart);
  ASSERT_TRUE(round);
  EXPECT_EQ(pr::ParseRoundStart(*round)->uid, duel.b->Uid());
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::RoundStart));
  duel.Aim(*duel.b, 0.4, 30.0);
  duel.Aim(*duel.b, 0.8, 40.0, pr::MsgId::Shot);
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::Shot));
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), 1});
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
  duel.b->Send(pr::PkEndRequest{duel.b->Uid(), 2});
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::PkEnd));
  for (auto* c : {duel.a.get(), duel.b.get()}) {
    c->Send(pr::BattleEndRequest{c->Uid(), duel.battleId, 0});
    ASSERT_TRUE(c->ReadUntil(pr::MsgId::BattleEnd));
  }
  EXPECT_EQ(duel.a->received.find(duel.b->Uid()), std::string::npos) << duel.a->received;
  EXPECT_EQ(duel.b->received.find(duel.a->Uid()), std::string::npos) << duel.b->received;

  // Once it is over, whatever b carried is no one's credential.
  std::vector<std::string> carried = {duel.aliasOfA, std::to_string(duel.battleId), duel.a->self.nickname};
  for (const std::string& token : carried) {
    auto other = Client();
    EXPECT_NE(other->Login(token).uid, duel.a->Uid()) << token;
    json rename = testing::Client(server->httpPort())
                      .Post("/game-api/api/user/rename", "clientId=" + token + "&nickname=Taken")
                      .Json();
    EXPECT_NE(rename["code"], 200) << token << " " << rename.dump();
  }
  json own = PkRankingOnceCounted(duel.a->Uid(), 2);
  EXPECT_EQ(own["data"]["myRank"]["nickname"], duel.a->self.nickname);
  EXPECT_TRUE(Get("/game-api/api/rank/pk/" + duel.aliasOfA + "/30")["data"]["myRank"].is_null());

  // The same two meet again under fresh aliases.
  Duel again = MatchTwo(std::move(duel.a), std::move(duel.b));
  ASSERT_NE(again.battleId, 0);
  EXPECT_NE(again.aliasOfA, duel.aliasOfA);
  EXPECT_NE(again.aliasOfB, duel.aliasOfB);
}

}  // namespace
}  // namespace qv::server::test
