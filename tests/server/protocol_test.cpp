#include "protocol/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_reader.h"

namespace qv::protocol {
namespace {

// Every message's bytes as they go on the wire: members in the listed order,
// integers as integers, positions, rates and angles with a fractional part.
TEST(Protocol, EveryMessageEncodesInWireOrder) {
  FighterEntry left{"a", "弓手1", 3, 4, -12.0, 2.5};
  FighterEntry right{"b", "弓手2", 1, 2, 10.0, -3.0};
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {Encode(IdRequest{}), R"({"msgId":1})"},
      {Encode(LoginRequest{"u1"}), R"({"msgId":2,"UID":"u1"})"},
      {Encode(BattleRequest{"u1", 3, 4, -12.0, 1.5, 10.0, -5.0}),
       R"({"msgId":3,"UID":"u1","heroId":3,"weapon":4,"lx":-12.0,"ly":1.5,"rx":10.0,"ry":-5.0})"},
      {Encode(ReadyRequest{"u1", 77}), R"({"msgId":4,"UID":"u1","battleId":77})"},
      {Encode(RoundAck{"u1", 77}), R"({"msgId":5,"state":1,"UID":"u1","battleId":77})"},
      {Encode(AimRequest{MsgId::Aiming, "u1", 77, 0.5, 300.0}),
       R"({"msgId":6,"UID":"u1","battleId":77,"aimingRate":0.5,"aimingAngle":300.0})"},
      {Encode(AimRequest{MsgId::Shot, "u1", 77, 1.0, 45.25}),
       R"({"msgId":7,"UID":"u1","battleId":77,"aimingRate":1.0,"aimingAngle":45.25})"},
      {Encode(BattleEndRequest{"u1", 77, 0}), R"({"msgId":8,"UID":"u1","battleId":77,"result":0})"},
      {Encode(BestScoreRequest{"u1", 42}), R"({"msgId":9,"UID":"u1","score":42})"},
      {Encode(PkEndRequest{"u1", kPkWon}), R"({"msgId":11,"UID":"u1","pk":1})"},
      {Encode(RejoinRequest{"u1", 77}), R"({"msgId":12,"UID":"u1","battleId":77})"},
      {Encode(RejoinRequest{"u1", 77, 40}), R"({"msgId":12,"UID":"u1","battleId":77,"seen":40})"},
      {Encode(IdReply{"u1"}), R"({"msgId":1,"UID":"u1"})"},
      {Encode(LoginReply{"u1", "弓手7"}), R"({"msgId":2,"UID":"u1","nickname":"弓手7"})"},
      {Encode(MatchReply{kMatched, 77, {left, right}}),
       R"({"msgId":3,"state":0,"battleId":77,"heros":[)"
       R"({"UID":"a","nickname":"弓手1","heroId":3,"weapon":4,"x":-12.0,"y":2.5},)"
       R"({"UID":"b","nickname":"弓手2","heroId":1,"weapon":2,"x":10.0,"y":-3.0}]})"},
      {Encode(MatchReply{kNoOpponent, 0, {}}), R"({"msgId":3,"state":1})"},
      {Encode(ReadyReply{}), R"({"msgId":4})"},
      {Encode(RoundStart{kRoundStarted, "a"}), R"({"msgId":5,"state":0,"UID":"a"})"},
      {Encode(AimRelay{MsgId::Aiming, kRelayed, 0.25, 359.5}),
       R"({"msgId":6,"state":1,"aimingRate":0.25,"aimingAngle":359.5})"},
      {Encode(AimRelay{MsgId::Shot, kRelayed, 0.0, 0.0}),
       R"({"msgId":7,"state":1,"aimingRate":0.0,"aimingAngle":0.0})"},
      {Encode(BattleEndReply{}), R"({"msgId":8})"},
      {Encode(BestScoreReply{0}), R"({"msgId":9,"state":0})"},
      {Encode(RoundTimer{14}), R"({"msgId":10,"timer":14})"},
      {Encode(PkEndReply{}), R"({"msgId":11})"},
      {Encode(RejoinReply{kRejoinRefused}), R"({"msgId":12,"state":1})"},
      {Encode(OpponentAway{20}), R"({"msgId":13,"seconds":20})"},
      {Encode(OpponentBack{}), R"({"msgId":14})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Protocol, LinesThatAreNotMessagesAreRefusedWithAReason) {
  const char* bad[] = {
      "",           "   ",          "[1,2]",          "{\"msgId\":2}\r", "{\"msgId\":\"2\"}",
      "{\"UID\":1}", "{\"msgId\":1.5}", "{\"msgId\":2,}", "{\"msgId\":99999999999}",
      "{\"msgId\":1,\"UID\":\"\xff\xfe\"}",
  };
  for (const char* line : bad) {
    std::string error;
    EXPECT_FALSE(ParseMessage(line, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
  auto ok = ParseMessage(R"({"msgId":15,"x":1})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(MsgIdNumber(*ok), 15);
  EXPECT_FALSE(MsgIdOf(*ok));
  EXPECT_EQ(MsgIdOf(*ParseMessage(R"({"msgId":14})")), MsgId::OpponentBack);
  EXPECT_EQ(MsgIdOf(*ParseMessage(R"({"msgId":11})")), MsgId::PkEnd);
}

TEST(Protocol, NestingIsCappedWhileTheLineIsRead) {
  // The message object is the first level; a member holds the rest.
  auto nested = [](int depth) {
    return R"({"msgId":6,"a":)" + std::string(depth - 1, '[') + "0" + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(ParseMessage(nested(JsonReader::kMaxDepth)));
  std::string error;
  EXPECT_FALSE(ParseMessage(nested(JsonReader::kMaxDepth + 1), &error));
  EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
  // Still far inside the line limit: only the cap refuses it.
  EXPECT_LT(nested(1000).size(), kMaxLineBytes);
  EXPECT_FALSE(ParseMessage(nested(1000)));
}

TEST(Protocol, EveryMessageReadsBackWhatWasWritten) {
  auto reparse = [](const std::string& text) { return *ParseMessage(text); };

  auto battle = ParseBattleRequest(reparse(Encode(BattleRequest{"u", 3, 4, -9.5, 5.0, 15.0, -5.0})));
  ASSERT_TRUE(battle);
  EXPECT_EQ(battle->heroId, 3);
  EXPECT_EQ(battle->weapon, 4);
  EXPECT_DOUBLE_EQ(battle->lx, -9.5);
  EXPECT_DOUBLE_EQ(battle->rx, 15.0);

  auto aim = ParseAimRequest(reparse(Encode(AimRequest{MsgId::Shot, "u", 9, 0.125, 287.0})));
  ASSERT_TRUE(aim);
  EXPECT_EQ(aim->id, MsgId::Shot);
  EXPECT_EQ(aim->battleId, 9);
  EXPECT_DOUBLE_EQ(aim->aimingAngle, 287.0);

  auto match = ParseMatchReply(reparse(Encode(MatchReply{kMatched, 5, {{"a", "n", 1, 2, -10.0, 1.0}}})));
  ASSERT_TRUE(match);
  ASSERT_EQ(match->heros.size(), 1u);
  EXPECT_EQ(match->heros[0].nickname, "n");
  EXPECT_EQ(ParseMatchReply(reparse(R"({"msgId":3,"state":1})"))->state, kNoOpponent);

  EXPECT_EQ(ParseRoundStart(reparse(Encode(RoundStart{kRoundStarted, "a"})))->uid, "a");
  EXPECT_EQ(ParseRoundTimer(reparse(Encode(RoundTimer{3})))->timer, 3);
  EXPECT_EQ(ParseBestScoreRequest(reparse(Encode(BestScoreRequest{"u", 12})))->score, 12);
  EXPECT_EQ(ParsePkEndRequest(reparse(Encode(PkEndRequest{"u", 2})))->pk, 2);
  EXPECT_EQ(ParseLoginReply(reparse(Encode(LoginReply{"u", "弓手"})))->nickname, "弓手");
  EXPECT_DOUBLE_EQ(ParseAimRelay(reparse(Encode(AimRelay{MsgId::Aiming, 1, 0.5, 1.0})))->aimingRate, 0.5);
  EXPECT_TRUE(ParseRoundAck(reparse(Encode(RoundAck{"u", 1}))));
  EXPECT_TRUE(ParseBattleEndRequest(reparse(Encode(BattleEndRequest{"u", 1, 0}))));
  EXPECT_EQ(ParseRejoinRequest(reparse(Encode(RejoinRequest{"u", 2147483647})))->battleId, 2147483647);
  EXPECT_EQ(ParseRejoinRequest(reparse(Encode(RejoinRequest{"u", 1, 0})))->seen, 0);
  EXPECT_EQ(ParseRejoinReply(reparse(Encode(RejoinReply{kRejoined})))->state, kRejoined);
  EXPECT_EQ(ParseOpponentAway(reparse(Encode(OpponentAway{7})))->seconds, 7);
  EXPECT_TRUE(ParseOpponentBack(reparse(Encode(OpponentBack{}))));
}

TEST(Protocol, MistypedMembersGiveNoMessage) {
  auto parse = [](const char* text) { return *ParseMessage(text); };
  // A parser for one message never accepts another's number.
  EXPECT_FALSE(ParseLoginRequest(parse(R"({"msgId":1,"UID":"u"})")));
  EXPECT_FALSE(ParseLoginRequest(parse(R"({"msgId":2,"UID":5})")));
  EXPECT_FALSE(ParseLoginRequest(parse(R"({"msgId":2})")));
  EXPECT_FALSE(ParseLoginRequest(*ParseMessage("{\"msgId\":2,\"UID\":\"" + std::string(200, 'a') + "\"}")));
  EXPECT_FALSE(ParseAimRequest(parse(R"({"msgId":6,"UID":"u","battleId":1,"aimingRate":"0.5","aimingAngle":1})")));
  EXPECT_FALSE(ParseAimRequest(parse(R"({"msgId":6,"UID":"u","battleId":1.5,"aimingRate":0.5,"aimingAngle":1})")));
  EXPECT_FALSE(ParseAimRequest(parse(R"({"msgId":8,"UID":"u","battleId":1,"aimingRate":0.5,"aimingAngle":1})")));
  EXPECT_FALSE(ParseRoundAck(parse(R"({"msgId":5,"state":0,"UID":"u","battleId":1})")));
  EXPECT_FALSE(ParseBattleRequest(parse(R"({"msgId":3,"UID":"u","heroId":1,"weapon":1,"lx":-10})")));
  EXPECT_FALSE(ParseMatchReply(parse(R"({"msgId":3,"state":0,"battleId":1})")));
  EXPECT_FALSE(ParseMatchReply(parse(R"({"msgId":3,"state":0,"battleId":1,"heros":[{"UID":"a"}]})")));
  EXPECT_FALSE(ParsePkEndRequest(parse(R"({"msgId":11,"UID":"u","pk":true})")));
  EXPECT_FALSE(ParseRejoinRequest(parse(R"({"msgId":12,"UID":"u","battleId":"7"})")));
  EXPECT_FALSE(ParseRejoinRequest(parse(R"({"msgId":12,"battleId":7})")));
  EXPECT_FALSE(ParseRejoinRequest(parse(R"({"msgId":12,"UID":"u","battleId":7,"seen":-1})")));
  EXPECT_FALSE(ParseRejoinRequest(parse(R"({"msgId":12,"UID":"u","battleId":7,"seen":"3"})")));
  EXPECT_FALSE(ParseOpponentAway(parse(R"({"msgId":13,"seconds":1.5})")));

  // Fighter entries may carry their ids as numeric strings, nothing looser.
  auto entry = ParseFighterEntry(Json::parse(R"({"UID":"a","nickname":"n","heroId":"3","weapon":"12","x":1,"y":2})"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->heroId, 3);
  EXPECT_EQ(entry->weapon, 12);
  EXPECT_FALSE(ParseFighterEntry(Json::parse(R"({"UID":"a","nickname":"n","heroId":"3x","weapon":1,"x":1,"y":2})")));
  // A battle end after the battle has gone may omit its battleId.
  EXPECT_TRUE(ParseBattleEndRequest(parse(R"({"msgId":8,"UID":"u"})")));
}

TEST(Protocol, TextThatIsNotUtf8IsReplacedNotThrown) {
  EXPECT_NO_THROW({
    auto text = Encode(LoginReply{"u", std::string("\xff\xfe", 2)});
    EXPECT_TRUE(ParseMessage(text));
  });
}

}  // namespace
}  // namespace qv::protocol
