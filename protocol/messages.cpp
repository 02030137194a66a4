#include "protocol/messages.h"

#include <charconv>
#include <limits>

#include "base/json_reader.h"

namespace qv::protocol {
namespace {

bool HasId(const Json& j, MsgId id) {
  auto n = MsgIdNumber(j);
  return n && *n == static_cast<int>(id);
}

bool GetInt64(const Json& j, const char* key, std::int64_t& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  out = it->get<std::int64_t>();
  return true;
}

bool ToInt32(std::int64_t v, int& out) {
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

bool GetInt(const Json& j, const char* key, int& out) {
  std::int64_t v = 0;
  return GetInt64(j, key, v) && ToInt32(v, out);
}

// Fighter entries may carry their ids as numeric strings.
bool GetLenientInt(const Json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return false;
    out = v;
    return true;
  }
  return GetInt(j, key, out);
}

bool GetNumber(const Json& j, const char* key, double& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool GetString(const Json& j, const char* key, std::size_t maxBytes, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  const auto& s = it->get_ref<const std::string&>();
  if (s.size() > maxBytes) return false;
  out = s;
  return true;
}

bool GetUid(const Json& j, std::string& out) { return GetString(j, field::kUid, kMaxUidBytes, out); }

// A rate or angle written as an integer still goes out with a fractional part.
Json Real(double v) { return Json(v); }

Json Start(MsgId id) {
  Json j = Json::object();
  j[field::kMsgId] = static_cast<int>(id);
  return j;
}

}  // namespace

std::optional<Json> ParseMessage(std::string_view line, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Json> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (line.empty() || line.front() != '{' || line.back() != '}') return fail("not a JSON object line");
  // A line is hostile until read: the shared reader caps nesting while it parses.
  std::string why;
  auto parsed = JsonReader::ParseOrdered(line, why);
  if (!parsed) {
    if (error) *error = "not valid JSON: " + why;
    return std::nullopt;
  }
  Json& j = *parsed;
  if (!j.is_object()) return fail("not valid JSON");
  auto it = j.find(field::kMsgId);
  if (it == j.end()) return fail("no msgId");
  if (!it->is_number_integer()) return fail("msgId is not an integer");
  std::int64_t id = 0;
  int id32 = 0;
  if (!GetInt64(j, field::kMsgId, id) || !ToInt32(id, id32)) return fail("msgId out of range");
  return parsed;
}

std::optional<int> MsgIdNumber(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  int id = 0;
  if (!GetInt(message, field::kMsgId, id)) return std::nullopt;
  return id;
}

std::optional<MsgId> MsgIdOf(const Json& message) {
  auto n = MsgIdNumber(message);
  if (!n || *n < static_cast<int>(MsgId::RequestId) || *n > static_cast<int>(MsgId::OpponentBack))
    return std::nullopt;
  return static_cast<MsgId>(*n);
}

std::string Encode(const Json& message) {
  // Replace, never throw, on a string that is not valid UTF-8.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---- builders ----

Json ToJson(const IdRequest&) { return Start(MsgId::RequestId); }

Json ToJson(const LoginRequest& m) {
  Json j = Start(MsgId::Login);
  j[field::kUid] = m.uid;
  return j;
}

Json ToJson(const BattleRequest& m) {
  Json j = Start(MsgId::RequestBattle);
  j[field::kUid] = m.uid;
  j[field::kHeroId] = m.heroId;
  j[field::kWeapon] = m.weapon;
  j[field::kLx] = Real(m.lx);
  j[field::kLy] = Real(m.ly);
  j[field::kRx] = Real(m.rx);
  j[field::kRy] = Real(m.ry);
  return j;
}

Json ToJson(const ReadyRequest& m) {
  Json j = Start(MsgId::BattleReady);
  j[field::kUid] = m.uid;
  j[field::kBattleId] = m.battleId;
  return j;
}

Json ToJson(const RoundAck& m) {
  Json j = Start(MsgId::RoundStart);
  j[field::kState] = kRoundAcknowledged;
  j[field::kUid] = m.uid;
  j[field::kBattleId] = m.battleId;
  return j;
}

Json ToJson(const AimRequest& m) {
  Json j = Start(m.id);
  j[field::kUid] = m.uid;
  j[field::kBattleId] = m.battleId;
  j[field::kAimingRate] = Real(m.aimingRate);
  j[field::kAimingAngle] = Real(m.aimingAngle);
  return j;
}

Json ToJson(const BattleEndRequest& m) {
  Json j = Start(MsgId::BattleEnd);
  j[field::kUid] = m.uid;
  j[field::kBattleId] = m.battleId;
  j[field::kResult] = m.result;
  return j;
}

Json ToJson(const BestScoreRequest& m) {
  Json j = Start(MsgId::BestScore);
  j[field::kUid] = m.uid;
  j[field::kScore] = m.score;
  return j;
}

Json ToJson(const PkEndRequest& m) {
  Json j = Start(MsgId::PkEnd);
  j[field::kUid] = m.uid;
  j[field::kPk] = m.pk;
  return j;
}

Json ToJson(const RejoinRequest& m) {
  Json j = Start(MsgId::Rejoin);
  j[field::kUid] = m.uid;
  j[field::kBattleId] = m.battleId;
  return j;
}

Json ToJson(const IdReply& m) {
  Json j = Start(MsgId::RequestId);
  j[field::kUid] = m.uid;
  return j;
}

Json ToJson(const LoginReply& m) {
  Json j = Start(MsgId::Login);
  j[field::kUid] = m.uid;
  j[field::kNickname] = m.nickname;
  return j;
}

Json ToJson(const FighterEntry& m) {
  Json j = Json::object();
  j[field::kUid] = m.uid;
  j[field::kNickname] = m.nickname;
  j[field::kHeroId] = m.heroId;
  j[field::kWeapon] = m.weapon;
  j[field::kX] = Real(m.x);
  j[field::kY] = Real(m.y);
  return j;
}

Json ToJson(const MatchReply& m) {
  Json j = Start(MsgId::RequestBattle);
  j[field::kState] = m.state;
  if (m.state != kMatched) return j;
  j[field::kBattleId] = m.battleId;
  Json heros = Json::array();
  for (const auto& h : m.heros) heros.push_back(ToJson(h));
  j[field::kHeros] = std::move(heros);
  return j;
}

Json ToJson(const ReadyReply&) { return Start(MsgId::BattleReady); }

Json ToJson(const RoundStart& m) {
  Json j = Start(MsgId::RoundStart);
  j[field::kState] = m.state;
  j[field::kUid] = m.uid;
  return j;
}

Json ToJson(const AimRelay& m) {
  Json j = Start(m.id);
  j[field::kState] = m.state;
  j[field::kAimingRate] = Real(m.aimingRate);
  j[field::kAimingAngle] = Real(m.aimingAngle);
  return j;
}

Json ToJson(const BattleEndReply&) { return Start(MsgId::BattleEnd); }

Json ToJson(const BestScoreReply& m) {
  Json j = Start(MsgId::BestScore);
  j[field::kState] = m.state;
  return j;
}

Json ToJson(const RoundTimer& m) {
  Json j = Start(MsgId::RoundTimer);
  j[field::kTimer] = m.timer;
  return j;
}

Json ToJson(const PkEndReply&) { return Start(MsgId::PkEnd); }

Json ToJson(const RejoinReply& m) {
  Json j = Start(MsgId::Rejoin);
  j[field::kState] = m.state;
  return j;
}

Json ToJson(const OpponentAway& m) {
  Json j = Start(MsgId::OpponentAway);
  j[field::kSeconds] = m.seconds;
  return j;
}

Json ToJson(const OpponentBack&) { return Start(MsgId::OpponentBack); }

// ---- parsers ----

std::optional<IdRequest> ParseIdRequest(const Json& j) {
  if (!HasId(j, MsgId::RequestId)) return std::nullopt;
  return IdRequest{};
}

std::optional<LoginRequest> ParseLoginRequest(const Json& j) {
  LoginRequest m;
  if (!HasId(j, MsgId::Login) || !GetUid(j, m.uid)) return std::nullopt;
  return m;
}

std::optional<BattleRequest> ParseBattleRequest(const Json& j) {
  BattleRequest m;
  if (!HasId(j, MsgId::RequestBattle) || !GetUid(j, m.uid) || !GetLenientInt(j, field::kHeroId, m.heroId) ||
      !GetLenientInt(j, field::kWeapon, m.weapon) || !GetNumber(j, field::kLx, m.lx) ||
      !GetNumber(j, field::kLy, m.ly) || !GetNumber(j, field::kRx, m.rx) || !GetNumber(j, field::kRy, m.ry))
    return std::nullopt;
  return m;
}

std::optional<ReadyRequest> ParseReadyRequest(const Json& j) {
  ReadyRequest m;
  if (!HasId(j, MsgId::BattleReady) || !GetUid(j, m.uid) || !GetInt64(j, field::kBattleId, m.battleId))
    return std::nullopt;
  return m;
}

std::optional<RoundAck> ParseRoundAck(const Json& j) {
  RoundAck m;
  int state = -1;
  if (!HasId(j, MsgId::RoundStart) || !GetInt(j, field::kState, state) || state != kRoundAcknowledged ||
      !GetUid(j, m.uid) || !GetInt64(j, field::kBattleId, m.battleId))
    return std::nullopt;
  return m;
}

std::optional<AimRequest> ParseAimRequest(const Json& j) {
  AimRequest m;
  auto id = MsgIdOf(j);
  if (!id || (*id != MsgId::Aiming && *id != MsgId::Shot)) return std::nullopt;
  m.id = *id;
  if (!GetUid(j, m.uid) || !GetInt64(j, field::kBattleId, m.battleId) ||
      !GetNumber(j, field::kAimingRate, m.aimingRate) || !GetNumber(j, field::kAimingAngle, m.aimingAngle))
    return std::nullopt;
  return m;
}

std::optional<BattleEndRequest> ParseBattleEndRequest(const Json& j) {
  BattleEndRequest m;
  if (!HasId(j, MsgId::BattleEnd) || !GetUid(j, m.uid)) return std::nullopt;
  // The client's 8 may come after its battle is gone; battleId and result are informative.
  if (j.contains(field::kBattleId) && !GetInt64(j, field::kBattleId, m.battleId)) return std::nullopt;
  if (j.contains(field::kResult) && !GetInt(j, field::kResult, m.result)) return std::nullopt;
  return m;
}

std::optional<BestScoreRequest> ParseBestScoreRequest(const Json& j) {
  BestScoreRequest m;
  if (!HasId(j, MsgId::BestScore) || !GetUid(j, m.uid) || !GetInt64(j, field::kScore, m.score))
    return std::nullopt;
  return m;
}

std::optional<PkEndRequest> ParsePkEndRequest(const Json& j) {
  PkEndRequest m;
  if (!HasId(j, MsgId::PkEnd) || !GetUid(j, m.uid) || !GetInt(j, field::kPk, m.pk)) return std::nullopt;
  return m;
}

std::optional<IdReply> ParseIdReply(const Json& j) {
  IdReply m;
  if (!HasId(j, MsgId::RequestId) || !GetUid(j, m.uid)) return std::nullopt;
  return m;
}

std::optional<LoginReply> ParseLoginReply(const Json& j) {
  LoginReply m;
  if (!HasId(j, MsgId::Login) || !GetUid(j, m.uid)) return std::nullopt;
  if (j.contains(field::kNickname) && !GetString(j, field::kNickname, kMaxNicknameBytes, m.nickname))
    return std::nullopt;
  return m;
}

std::optional<FighterEntry> ParseFighterEntry(const Json& j) {
  FighterEntry m;
  if (!j.is_object() || !GetUid(j, m.uid) || !GetString(j, field::kNickname, kMaxNicknameBytes, m.nickname) ||
      !GetLenientInt(j, field::kHeroId, m.heroId) || !GetLenientInt(j, field::kWeapon, m.weapon) ||
      !GetNumber(j, field::kX, m.x) || !GetNumber(j, field::kY, m.y))
    return std::nullopt;
  return m;
}

std::optional<MatchReply> ParseMatchReply(const Json& j) {
  MatchReply m;
  if (!HasId(j, MsgId::RequestBattle) || !GetInt(j, field::kState, m.state)) return std::nullopt;
  if (m.state != kMatched) return m;
  if (!GetInt64(j, field::kBattleId, m.battleId)) return std::nullopt;
  auto it = j.find(field::kHeros);
  if (it == j.end() || !it->is_array()) return std::nullopt;
  for (const auto& entry : *it) {
    auto h = ParseFighterEntry(entry);
    if (!h) return std::nullopt;
    m.heros.push_back(std::move(*h));
  }
  return m;
}

std::optional<ReadyReply> ParseReadyReply(const Json& j) {
  if (!HasId(j, MsgId::BattleReady)) return std::nullopt;
  return ReadyReply{};
}

std::optional<RoundStart> ParseRoundStart(const Json& j) {
  RoundStart m;
  if (!HasId(j, MsgId::RoundStart) || !GetInt(j, field::kState, m.state) || !GetUid(j, m.uid))
    return std::nullopt;
  return m;
}

std::optional<AimRelay> ParseAimRelay(const Json& j) {
  AimRelay m;
  auto id = MsgIdOf(j);
  if (!id || (*id != MsgId::Aiming && *id != MsgId::Shot)) return std::nullopt;
  m.id = *id;
  if (!GetInt(j, field::kState, m.state) || !GetNumber(j, field::kAimingRate, m.aimingRate) ||
      !GetNumber(j, field::kAimingAngle, m.aimingAngle))
    return std::nullopt;
  return m;
}

std::optional<BattleEndReply> ParseBattleEndReply(const Json& j) {
  if (!HasId(j, MsgId::BattleEnd)) return std::nullopt;
  return BattleEndReply{};
}

std::optional<RejoinRequest> ParseRejoinRequest(const Json& j) {
  RejoinRequest m;
  if (!HasId(j, MsgId::Rejoin) || !GetUid(j, m.uid) || !GetInt64(j, field::kBattleId, m.battleId))
    return std::nullopt;
  return m;
}

std::optional<BestScoreReply> ParseBestScoreReply(const Json& j) {
  BestScoreReply m;
  if (!HasId(j, MsgId::BestScore) || !GetInt(j, field::kState, m.state)) return std::nullopt;
  return m;
}

std::optional<RoundTimer> ParseRoundTimer(const Json& j) {
  RoundTimer m;
  if (!HasId(j, MsgId::RoundTimer) || !GetInt(j, field::kTimer, m.timer)) return std::nullopt;
  return m;
}

std::optional<PkEndReply> ParsePkEndReply(const Json& j) {
  if (!HasId(j, MsgId::PkEnd)) return std::nullopt;
  return PkEndReply{};
}

std::optional<RejoinReply> ParseRejoinReply(const Json& j) {
  RejoinReply m;
  if (!HasId(j, MsgId::Rejoin) || !GetInt(j, field::kState, m.state)) return std::nullopt;
  return m;
}

std::optional<OpponentAway> ParseOpponentAway(const Json& j) {
  OpponentAway m;
  if (!HasId(j, MsgId::OpponentAway) || !GetInt(j, field::kSeconds, m.seconds)) return std::nullopt;
  return m;
}

std::optional<OpponentBack> ParseOpponentBack(const Json& j) {
  if (!HasId(j, MsgId::OpponentBack)) return std::nullopt;
  return OpponentBack{};
}

}  // namespace qv::protocol
