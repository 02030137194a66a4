#pragma once
// The game server's wire format, shared by the game's client and the server so a
// field name or a member order cannot drift between them.
//
// One JSON object a line, LF-terminated; "msgId" first, then the members in the
// order the messages list them (ordered_json keeps insertion order). Encode()
// gives the text without the LF; the sender appends it.
//
//   std::string text = protocol::Encode(protocol::LoginRequest{uid});
//   if (auto msg = protocol::ParseMessage(line)) {
//     if (protocol::MsgIdOf(*msg) == protocol::MsgId::LoginReply)
//       if (auto reply = protocol::ParseLoginReply(*msg)) ...
//   }
//
// Parsers never throw: a message with a missing or mistyped member gives nullopt.
// They check types and sizes only; what a value may be (a position's range, a
// score's bound) is the receiver's business.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::protocol {

using Json = nlohmann::ordered_json;

inline constexpr int kDefaultPort = 23839;
/// A received line longer than this (without its LF) is not a message of ours.
inline constexpr std::size_t kMaxLineBytes = 4096;
/// A UID or nickname longer than this is refused by the parsers.
inline constexpr std::size_t kMaxUidBytes = 128;
inline constexpr std::size_t kMaxNicknameBytes = 256;

enum class MsgId : int {
  RequestId = 1,
  Login = 2,
  RequestBattle = 3,
  BattleReady = 4,
  RoundStart = 5,
  Aiming = 6,
  Shot = 7,
  BattleEnd = 8,
  BestScore = 9,
  RoundTimer = 10,
  PkEnd = 11,
  // Beyond the original eleven: a dropped connection's way back into its duel.
  Rejoin = 12,
  OpponentAway = 13,
  OpponentBack = 14,
};

namespace field {
inline constexpr const char* kMsgId = "msgId";
inline constexpr const char* kUid = "UID";
inline constexpr const char* kNickname = "nickname";
inline constexpr const char* kHeroId = "heroId";
inline constexpr const char* kWeapon = "weapon";
inline constexpr const char* kLx = "lx";
inline constexpr const char* kLy = "ly";
inline constexpr const char* kRx = "rx";
inline constexpr const char* kRy = "ry";
inline constexpr const char* kState = "state";
inline constexpr const char* kBattleId = "battleId";
inline constexpr const char* kHeros = "heros";
inline constexpr const char* kX = "x";
inline constexpr const char* kY = "y";
inline constexpr const char* kAimingRate = "aimingRate";
inline constexpr const char* kAimingAngle = "aimingAngle";
inline constexpr const char* kResult = "result";
inline constexpr const char* kScore = "score";
inline constexpr const char* kTimer = "timer";
inline constexpr const char* kPk = "pk";
inline constexpr const char* kSeconds = "seconds";
inline constexpr const char* kSeen = "seen";
}  // namespace field

/// "state" of a match reply.
inline constexpr int kMatched = 0;
inline constexpr int kNoOpponent = 1;
/// "state" of a round start: 0 from the server, 1 in the client's acknowledgement.
inline constexpr int kRoundStarted = 0;
inline constexpr int kRoundAcknowledged = 1;
/// "state" of a relayed aim or shot.
inline constexpr int kRelayed = 1;
/// "pk" of a duel result.
inline constexpr int kPkWon = 1;
inline constexpr int kPkLost = 2;
/// "state" of a rejoin reply.
inline constexpr int kRejoined = 0;
inline constexpr int kRejoinRefused = 1;

// ---- client to server ----

struct IdRequest {};  // 1
struct LoginRequest {  // 2
  std::string uid;
};
struct BattleRequest {  // 3
  std::string uid;
  int heroId = 0;
  int weapon = 0;
  double lx = 0, ly = 0, rx = 0, ry = 0;
};
struct ReadyRequest {  // 4
  std::string uid;
  std::int64_t battleId = 0;
};
struct RoundAck {  // 5, state 1
  std::string uid;
  std::int64_t battleId = 0;
};
struct AimRequest {  // 6 (aiming) or 7 (shot)
  MsgId id = MsgId::Aiming;
  std::string uid;
  std::int64_t battleId = 0;
  double aimingRate = 0;
  double aimingAngle = 0;
};
struct BattleEndRequest {  // 8
  std::string uid;
  std::int64_t battleId = 0;
  int result = 0;
};
struct BestScoreRequest {  // 9
  std::string uid;
  std::int64_t score = 0;
};
struct PkEndRequest {  // 11
  std::string uid;
  int pk = 0;
};
struct RejoinRequest {  // 12: a fresh connection, logged in, back into its running battle
  std::string uid;
  std::int64_t battleId = 0;
  // Lines the client received since its match reply; absent: replay from the drop the server saw.
  std::optional<std::int64_t> seen = std::nullopt;
};

// ---- server to client ----

struct IdReply {  // 1
  std::string uid;
};
struct LoginReply {  // 2
  std::string uid;
  std::string nickname;
};
struct FighterEntry {  // one element of "heros"
  // The receiver's own entry carries its UID; the opponent's, that side's alias for this battle.
  std::string uid;
  std::string nickname;
  int heroId = 0;
  int weapon = 0;
  double x = 0, y = 0;
};
struct MatchReply {  // 3; with state kNoOpponent only "msgId" and "state" go out
  int state = kMatched;
  std::int64_t battleId = 0;
  std::vector<FighterEntry> heros;
};
struct ReadyReply {};  // 4
struct RoundStart {    // 5, state 0
  int state = kRoundStarted;
  std::string uid;  // whose turn it is: the receiver's own UID or the opponent's alias
};
struct AimRelay {  // 6 or 7, state 1
  MsgId id = MsgId::Aiming;
  int state = kRelayed;
  double aimingRate = 0;
  double aimingAngle = 0;
};
struct BattleEndReply {};  // 8
struct BestScoreReply {    // 9
  int state = 0;
};
struct RoundTimer {  // 10
  int timer = 0;
};
struct PkEndReply {};  // 11
/// 12: kRejoined is followed by every line the side missed, in order; kRejoinRefused
/// (unknown or finished battle, not held, not this UID's) leaves the connection as it was.
struct RejoinReply {
  int state = kRejoined;
};
/// 13: the opponent's connection dropped; the duel is held, its clock stopped, for
/// `seconds` more. Repeated every second while the hold lasts.
struct OpponentAway {
  int seconds = 0;
};
struct OpponentBack {};  // 14: the opponent rejoined; the clock runs again

// ---- lines ----

/// The line as a message: a JSON object whose "msgId" is an integer. nullopt
/// (and `error` set, when given) for anything else, a CR before the LF included, and
/// a line nested deeper than JsonReader::kMaxDepth (64) levels.
std::optional<Json> ParseMessage(std::string_view line, std::string* error = nullptr);
/// The integer "msgId" of a parsed message (ParseMessage checked it is one).
std::optional<int> MsgIdNumber(const Json& message);
/// The "msgId" as a known MsgId, or nullopt for a number not in use.
std::optional<MsgId> MsgIdOf(const Json& message);

/// The message's text on one line, without the LF.
std::string Encode(const Json& message);

// ---- builders: the message as JSON with its members in wire order ----

Json ToJson(const IdRequest&);
Json ToJson(const LoginRequest&);
Json ToJson(const BattleRequest&);
Json ToJson(const ReadyRequest&);
Json ToJson(const RoundAck&);
Json ToJson(const AimRequest&);
Json ToJson(const BattleEndRequest&);
Json ToJson(const BestScoreRequest&);
Json ToJson(const PkEndRequest&);
Json ToJson(const RejoinRequest&);

Json ToJson(const IdReply&);
Json ToJson(const LoginReply&);
Json ToJson(const FighterEntry&);
Json ToJson(const MatchReply&);
Json ToJson(const ReadyReply&);
Json ToJson(const RoundStart&);
Json ToJson(const AimRelay&);
Json ToJson(const BattleEndReply&);
Json ToJson(const BestScoreReply&);
Json ToJson(const RoundTimer&);
Json ToJson(const PkEndReply&);
Json ToJson(const RejoinReply&);
Json ToJson(const OpponentAway&);
Json ToJson(const OpponentBack&);

template <class Message>
std::string Encode(const Message& message) {
  return Encode(ToJson(message));
}

// ---- parsers: nullopt when "msgId" is not the message's or a member is missing or mistyped ----

std::optional<IdRequest> ParseIdRequest(const Json&);
std::optional<LoginRequest> ParseLoginRequest(const Json&);
std::optional<BattleRequest> ParseBattleRequest(const Json&);
std::optional<ReadyRequest> ParseReadyRequest(const Json&);
/// A 5 from a client; its "state" must be 1.
std::optional<RoundAck> ParseRoundAck(const Json&);
/// A 6 or a 7 from a client.
std::optional<AimRequest> ParseAimRequest(const Json&);
std::optional<BattleEndRequest> ParseBattleEndRequest(const Json&);
std::optional<BestScoreRequest> ParseBestScoreRequest(const Json&);
std::optional<PkEndRequest> ParsePkEndRequest(const Json&);
std::optional<RejoinRequest> ParseRejoinRequest(const Json&);

std::optional<IdReply> ParseIdReply(const Json&);
std::optional<LoginReply> ParseLoginReply(const Json&);
/// "heroId" and "weapon" may be integers or numeric strings.
std::optional<FighterEntry> ParseFighterEntry(const Json&);
/// "battleId" and "heros" are required only when "state" is kMatched.
std::optional<MatchReply> ParseMatchReply(const Json&);
std::optional<ReadyReply> ParseReadyReply(const Json&);
/// A 5 from the server, whatever its "state" (the client ignores all but 0).
std::optional<RoundStart> ParseRoundStart(const Json&);
/// A 6 or a 7 from the server, whatever its "state".
std::optional<AimRelay> ParseAimRelay(const Json&);
std::optional<BattleEndReply> ParseBattleEndReply(const Json&);
std::optional<BestScoreReply> ParseBestScoreReply(const Json&);
std::optional<RoundTimer> ParseRoundTimer(const Json&);
std::optional<PkEndReply> ParsePkEndReply(const Json&);
std::optional<RejoinReply> ParseRejoinReply(const Json&);
std::optional<OpponentAway> ParseOpponentAway(const Json&);
std::optional<OpponentBack> ParseOpponentBack(const Json&);

}  // namespace qv::protocol
