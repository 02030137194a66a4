// Matchmaking: pairing order, positions, the wait for an opponent and ready.

#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using MatchTest = TcpServerTest;

TEST_F(MatchTest, TwoArePairedWithTheirOwnPositionsAndAThirdIsToldThereIsNoOpponent) {
  auto first = LoggedIn();
  auto second = LoggedIn();
  auto third = LoggedIn();
  // A hostile position is clamped to the side's range, so both cannot stand on one side.
  first->Send(pr::BattleRequest{first->Uid(), 5, 7, -100.0, 2.5, -3.0, 9.0});
  first->Send(pr::LoginRequest{first->Uid()});  // probe: the request is queued before the next one
  ASSERT_TRUE(first->ReadUntil(pr::MsgId::Login));
  second->Send(pr::BattleRequest{second->Uid(), 8, 6, -20.0, -2.0, 13.5, -100.0});

  auto a = first->ReadUntil(pr::MsgId::RequestBattle);
  auto b = second->ReadUntil(pr::MsgId::RequestBattle);
  ASSERT_TRUE(a && b);
  auto match = pr::ParseMatchReply(*a);
  auto seenByB = pr::ParseMatchReply(*b);
  ASSERT_TRUE(match && seenByB);
  ASSERT_EQ(seenByB->heros.size(), 2u);
  // The same reply for both, but each side names the other by its alias only.
  EXPECT_EQ(seenByB->battleId, match->battleId);
  EXPECT_EQ(seenByB->heros[1].uid, second->Uid());
  seenByB->heros[0].uid = first->Uid();
  ASSERT_EQ(match->heros.size(), 2u);
  std::string aliasOfSecond = match->heros[1].uid;
  EXPECT_NE(aliasOfSecond, second->Uid());
  match->heros[1].uid = second->Uid();
  EXPECT_EQ(pr::Encode(*match), pr::Encode(*seenByB));
  EXPECT_EQ(match->state, pr::kMatched);
  EXPECT_GE(match->battleId, 1);
  EXPECT_LE(match->battleId, 2147483647);
  ASSERT_EQ(match->heros.size(), 2u);
  const auto& left = match->heros[0];
  const auto& right = match->heros[1];
  EXPECT_EQ(left.uid, first->Uid());
  EXPECT_EQ(left.nickname, first->self.nickname);
  EXPECT_EQ(left.heroId, 5);
  EXPECT_EQ(left.weapon, 7);
  EXPECT_DOUBLE_EQ(left.x, -15.0);  // its own lx, clamped
  EXPECT_DOUBLE_EQ(left.y, 2.5);    // its own ly
  EXPECT_EQ(right.nickname, second->self.nickname);
  EXPECT_EQ(right.heroId, 8);
  EXPECT_EQ(right.weapon, 6);
  EXPECT_DOUBLE_EQ(right.x, 13.5);  // its own rx
  EXPECT_DOUBLE_EQ(right.y, -5.0);  // its own ry, clamped

  // One queue or battle per connection: a second request from a matched side is dropped.
  first->Send(Request(first->Uid()));
  first->Send(pr::LoginRequest{first->Uid()});
  EXPECT_EQ(pr::MsgIdOf(*first->Read()), pr::MsgId::Login);

  third->Send(Request(third->Uid()));
  auto alone = third->ReadUntil(pr::MsgId::RequestBattle);
  ASSERT_TRUE(alone);
  EXPECT_EQ(pr::Encode(*alone), R"({"msgId":3,"state":1})");
}

TEST_F(MatchTest, AHeroOrArrowIdOutsideTheConfiguredOnesIsRefused) {
  StartServer({{"heroIds", {-1, 1, 2}}, {"weaponIds", {3, 4}}});
  struct Case {
    int heroId, weapon;
    bool refused;
  };
  const Case cases[] = {{-7, 3, true}, {0, 3, true}, {3, 3, true}, {1, 2, true}, {1, 99, true}, {-1, 4, false}};
  for (const auto& c : cases) {
    auto player = LoggedIn();
    player->Send(pr::BattleRequest{player->Uid(), c.heroId, c.weapon, -12, 0, 12, 0});
    player->Send(pr::LoginRequest{player->Uid()});  // probe: answered after any reply to the request
    auto reply = player->Read();
    ASSERT_TRUE(reply) << c.heroId << "/" << c.weapon;
    if (c.refused) {
      EXPECT_EQ(pr::Encode(*reply), R"({"msgId":3,"state":1})") << c.heroId << "/" << c.weapon;
    } else {
      EXPECT_EQ(pr::MsgIdOf(*reply), pr::MsgId::Login) << "queued for an opponent";
      auto other = LoggedIn();
      other->Send(pr::BattleRequest{other->Uid(), 2, 3, -12, 0, 12, 0});
      auto match = pr::ParseMatchReply(*other->ReadUntil(pr::MsgId::RequestBattle));
      ASSERT_EQ(match->state, pr::kMatched);
      EXPECT_EQ(match->heros[0].heroId, -1);
      EXPECT_EQ(match->heros[0].weapon, 4);
    }
  }
}

TEST_F(MatchTest, OneUidOnTwoConnectionsIsNeverPaired) {
  auto one = LoggedIn();
  auto twin = LoggedIn(one->Uid());
  one->Send(Request(one->Uid()));
  twin->Send(Request(twin->Uid()));
  auto a = one->ReadUntil(pr::MsgId::RequestBattle);
  auto b = twin->ReadUntil(pr::MsgId::RequestBattle);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pr::ParseMatchReply(*a)->state, pr::kNoOpponent);
  EXPECT_EQ(pr::ParseMatchReply(*b)->state, pr::kNoOpponent);

  // While the twin waits, a different player is paired with it and not with the other copy.
  one->Send(Request(one->Uid()));
  one->Send(pr::LoginRequest{one->Uid()});
  ASSERT_TRUE(one->ReadUntil(pr::MsgId::Login));
  twin->Send(Request(twin->Uid()));
  auto stranger = LoggedIn();
  stranger->Send(Request(stranger->Uid()));
  auto paired = pr::ParseMatchReply(*stranger->ReadUntil(pr::MsgId::RequestBattle));
  ASSERT_EQ(paired->state, pr::kMatched);
  EXPECT_EQ(paired->heros[1].uid, stranger->Uid());
  EXPECT_EQ(pr::ParseMatchReply(*one->ReadUntil(pr::MsgId::RequestBattle))->state, pr::kMatched);
  EXPECT_EQ(pr::ParseMatchReply(*twin->ReadUntil(pr::MsgId::RequestBattle))->state, pr::kNoOpponent);
}

TEST_F(MatchTest, ASideThatIsNotReadyInTimeEndsTheBattleForBoth) {
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  ASSERT_NE(duel.battleId, 0);
  duel.a->Send(pr::ReadyRequest{duel.a->Uid(), duel.battleId});
  auto endA = duel.a->ReadSkippingTimers();
  auto endB = duel.b->ReadSkippingTimers();
  ASSERT_TRUE(endA && endB);
  EXPECT_EQ(pr::Encode(*endA), R"({"msgId":8})");
  EXPECT_EQ(pr::Encode(*endB), R"({"msgId":8})");
  // Both are free to be matched again.
  duel = MatchTwo(std::move(duel.a), std::move(duel.b));
  EXPECT_NE(duel.battleId, 0);
  EXPECT_TRUE(duel.Ready());
}

TEST_F(MatchTest, ADisconnectWhileQueuedFreesTheQueue) {
  {
    auto leaver = LoggedIn();
    leaver->Send(Request(leaver->Uid()));
    leaver->Send(pr::LoginRequest{leaver->Uid()});
    ASSERT_TRUE(leaver->ReadUntil(pr::MsgId::Login));
  }
  Duel duel = MatchTwo(LoggedIn(), LoggedIn());
  EXPECT_NE(duel.battleId, 0);
}

}  // namespace
}  // namespace qv::server::test
