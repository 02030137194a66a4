/*
 * Turns protocol structs into JSON objects and back. Most shapes are constexpr tuples of field
 * descriptors: Put folds over a tuple to write a struct and Get folds over the same tuple to read
 * one, so both directions share one list. MatchReply is written and read by hand because its
 * fields depend on its state. An incoming line passes ParseMessage, which checks only the
 * envelope, and then the Parse function for its kind; an outgoing struct passes ToJson and then
 * Encode. Parsers answer bad input with an empty optional and do not say which field failed.
 */
#include "protocol/messages.h"

#include <charconv>
#include <limits>
#include <tuple>

#include "base/json_reader.h"

namespace qv::protocol {
namespace {

// Also false for anything but an object, as MsgIdNumber refuses those, so fields read after this
// check can count on an object.
bool HasId(const Json& j, MsgId id) {
  auto n = MsgIdNumber(j);
  return n && *n == static_cast<int>(id);
}

// Writes out only on success. A number with a fraction part, even 3.0, does not count as an
// integer.
bool GetInt64(const Json& j, const char* key, std::int64_t& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return false;
  // The JSON library keeps parsed non-negative integers as unsigned. One above 2^63 - 1 would turn
  // negative in the conversion, so it is refused first.
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  out = it->get<std::int64_t>();
  return true;
}

// The range is tested before narrowing: 2147483648 fails here instead of becoming a negative int.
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
    // from_chars skips no spaces and takes no plus sign, and end must reach the end of the string.
    // So "12" and "-3" are read, while "12a", " 12" and "+5" fail, as does a number too large for
    // int, through ec.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return false;
    out = v;
    return true;
  }
  return GetInt(j, key, out);
}

// Integers pass too, so a rate sent as 1 is read as 1.0.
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
  // The limit counts bytes, not characters: a character that takes three bytes in UTF-8 uses up
  // three. A longer string fails the field; it is not cut.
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

// Accepts any object whose msgId fits an int. The id may still be unknown and the other fields are
// unchecked, which is left to MsgIdOf and the Parse functions. The error pointer may be null, and
// it is written only on failure.
std::optional<Json> ParseMessage(std::string_view line, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Json> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The empty test must come first, since front() and back() need a character. The line has to
  // arrive trimmed: a leading space or a trailing carriage return fails here, before the parser
  // runs.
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
  // The type was settled above, so a failure now means the size. 4294967297 fits 64 bits but would
  // narrow to 1 and pass for another message.
  if (!GetInt64(j, field::kMsgId, id) || !ToInt32(id, id32)) return fail("msgId out of range");
  return parsed;
}

// Gives the number as sent, even when no MsgId has that value; MsgIdOf adds that check.
std::optional<int> MsgIdNumber(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  int id = 0;
  if (!GetInt(message, field::kMsgId, id)) return std::nullopt;
  return id;
}

// Tests a range, not a list: an id added above OpponentBack is refused until the upper bound moves
// with it.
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

// ---- each message's fields, for both directions ----

namespace {

// A field knows its key, where it lives in the message struct and how it is read,
// so a message's shape is written once for its builder and its parser.
template <class M>
struct UidField {
  // There is no key member because the key is fixed. Optional reads field.key, so it cannot wrap
  // this type.
  std::string M::*member;
  void Put(Json& j, const M& m) const { j[field::kUid] = m.*member; }
  bool Get(const Json& j, M& m) const { return GetUid(j, m.*member); }
};

// maxBytes is checked on reading only. Whoever fills the struct keeps the string within it, or Get
// refuses the message.
template <class M>
struct StringField {
  const char* key;
  std::string M::*member;
  std::size_t maxBytes;
  void Put(Json& j, const M& m) const { j[key] = m.*member; }
  bool Get(const Json& j, M& m) const { return GetString(j, key, maxBytes, m.*member); }
};

// lenient affects reading alone; Put writes a plain number either way.
template <class M>
struct IntField {
  const char* key;
  int M::*member;
  bool lenient = false;  // a numeric string counts too
  void Put(Json& j, const M& m) const { j[key] = m.*member; }
  bool Get(const Json& j, M& m) const { return lenient ? GetLenientInt(j, key, m.*member) : GetInt(j, key, m.*member); }
};

template <class M>
struct Int64Field {
  const char* key;
  std::int64_t M::*member;
  void Put(Json& j, const M& m) const { j[key] = m.*member; }
  bool Get(const Json& j, M& m) const { return GetInt64(j, key, m.*member); }
};

// A NaN or infinity is dumped as null, which GetNumber then refuses, so senders must supply finite
// values.
template <class M>
struct RealField {
  const char* key;
  double M::*member;
  void Put(Json& j, const M& m) const { j[key] = Real(m.*member); }
  bool Get(const Json& j, M& m) const { return GetNumber(j, key, m.*member); }
};

/// Always written with `value`; a message carrying another value is not this one.
template <class M>
struct FixedField {
  const char* key;
  int value;
  void Put(Json& j, const M&) const { j[key] = value; }
  // Compares only; the struct receives nothing, since the value is known from the table.
  bool Get(const Json& j, M&) const {
    int v = 0;
    return GetInt(j, key, v) && v == value;
  }
};

/// A count that may be missing: written only when there is one, read when present,
/// and never negative.
template <class M>
struct OptionalCountField {
  const char* key;
  std::optional<std::int64_t> M::*member;
  void Put(Json& j, const M& m) const {
    if (m.*member) j[key] = *(m.*member);
  }
  // A missing key succeeds and leaves the member as it was, so "not sent" stays distinct from a
  // sent 0. A key that is present but null, negative or not an integer fails the whole message.
  bool Get(const Json& j, M& m) const {
    if (!j.contains(key)) return true;
    std::int64_t v = 0;
    if (!GetInt64(j, key, v) || v < 0) return false;
    m.*member = v;
    return true;
  }
};

/// Always written; read when present.
template <class F>
struct Optional {
  F field;
  template <class M>
  void Put(Json& j, const M& m) const {
    field.Put(j, m);
  }
  template <class M>
  bool Get(const Json& j, M& m) const {
    // Being optional covers absence only: a key that is there with a wrong type or size still
    // fails the message. When it is absent the member keeps the struct's initial value.
    return !j.contains(field.key) || field.Get(j, m);
  }
};
// Lets the tables write Optional{...} without naming the field type; the struct has no constructor
// to deduce it from.
template <class F>
Optional(F) -> Optional<F>;

template <class M, class Fields>
Json Put(Json j, const M& m, const Fields& fields) {
  // The comma fold runs left to right, so fields are written in tuple order after whatever j
  // already holds.
  std::apply([&](const auto&... f) { (f.Put(j, m), ...); }, fields);
  return j;
}

template <class M, class Fields>
std::optional<M> Get(const Json& j, const Fields& fields) {
  M m;
  // The && fold stops at the first field that fails, and the half-filled m is dropped, so callers
  // never see a partial struct. For an empty tuple the fold is true, which is how kNoFields
  // messages pass. Keys that no field names are ignored.
  if (!std::apply([&](const auto&... f) { return (f.Get(j, m) && ...); }, fields)) return std::nullopt;
  return m;
}

template <class M, class Fields>
std::optional<M> Get(const Json& j, MsgId id, const Fields& fields) {
  if (!HasId(j, id)) return std::nullopt;
  return Get<M>(j, fields);
}

/// Aims and shots share one shape under two ids.
template <class M, class Fields>
std::optional<M> GetAim(const Json& j, const Fields& fields) {
  auto id = MsgIdOf(j);
  if (!id || (*id != MsgId::Aiming && *id != MsgId::Shot)) return std::nullopt;
  auto m = Get<M>(j, fields);
  // The id is not in the field tables, so it is copied here. Without this an aim and a shot would
  // look alike to the caller.
  if (m) m->id = *id;
  return m;
}

constexpr std::tuple<> kNoFields{};
constexpr std::tuple kLoginRequest{UidField<LoginRequest>{&LoginRequest::uid}};
// The trailing true makes heroId and weapon lenient: 3 and "3" both read as 3. The four
// coordinates must be real JSON numbers.
constexpr std::tuple kBattleRequest{UidField<BattleRequest>{&BattleRequest::uid},
                                IntField<BattleRequest>{field::kHeroId, &BattleRequest::heroId, true},
                                IntField<BattleRequest>{field::kWeapon, &BattleRequest::weapon, true},
                                RealField<BattleRequest>{field::kLx, &BattleRequest::lx},
                                RealField<BattleRequest>{field::kLy, &BattleRequest::ly},
                                RealField<BattleRequest>{field::kRx, &BattleRequest::rx},
                                RealField<BattleRequest>{field::kRy, &BattleRequest::ry}};
constexpr std::tuple kReadyRequest{UidField<ReadyRequest>{&ReadyRequest::uid},
                               Int64Field<ReadyRequest>{field::kBattleId, &ReadyRequest::battleId}};
// Shares its id with RoundStart, which also carries state and uid. The fixed state and the
// battleId mark this shape as the acknowledgement.
constexpr std::tuple kRoundAck{FixedField<RoundAck>{field::kState, kRoundAcknowledged}, UidField<RoundAck>{&RoundAck::uid},
                           Int64Field<RoundAck>{field::kBattleId, &RoundAck::battleId}};
constexpr std::tuple kAimRequest{UidField<AimRequest>{&AimRequest::uid},
                             Int64Field<AimRequest>{field::kBattleId, &AimRequest::battleId},
                             RealField<AimRequest>{field::kAimingRate, &AimRequest::aimingRate},
                             RealField<AimRequest>{field::kAimingAngle, &AimRequest::aimingAngle}};
// The client's 8 may come after its battle is gone; battleId and result are informative.
constexpr std::tuple kBattleEndRequest{UidField<BattleEndRequest>{&BattleEndRequest::uid},
                                   Optional{Int64Field<BattleEndRequest>{field::kBattleId, &BattleEndRequest::battleId}},
                                   Optional{IntField<BattleEndRequest>{field::kResult, &BattleEndRequest::result}}};
constexpr std::tuple kBestScoreRequest{UidField<BestScoreRequest>{&BestScoreRequest::uid},
                                   Int64Field<BestScoreRequest>{field::kScore, &BestScoreRequest::score}};
constexpr std::tuple kPkEndRequest{UidField<PkEndRequest>{&PkEndRequest::uid},
                               IntField<PkEndRequest>{field::kPk, &PkEndRequest::pk}};
constexpr std::tuple kRejoinRequest{UidField<RejoinRequest>{&RejoinRequest::uid},
                                Int64Field<RejoinRequest>{field::kBattleId, &RejoinRequest::battleId},
                                OptionalCountField<RejoinRequest>{field::kSeen, &RejoinRequest::seen}};

// Replies reuse the ids of their requests, so an id does not tell the direction. A login reply,
// for instance, also satisfies ParseLoginRequest, because it has the uid and its nickname is
// ignored. The caller must choose the parser by the side it is on.
constexpr std::tuple kIdReply{UidField<IdReply>{&IdReply::uid}};
constexpr std::tuple kLoginReply{UidField<LoginReply>{&LoginReply::uid},
                             Optional{StringField<LoginReply>{field::kNickname, &LoginReply::nickname, kMaxNicknameBytes}}};
constexpr std::tuple kFighterEntry{UidField<FighterEntry>{&FighterEntry::uid},
                               StringField<FighterEntry>{field::kNickname, &FighterEntry::nickname, kMaxNicknameBytes},
                               IntField<FighterEntry>{field::kHeroId, &FighterEntry::heroId, true},
                               IntField<FighterEntry>{field::kWeapon, &FighterEntry::weapon, true},
                               RealField<FighterEntry>{field::kX, &FighterEntry::x},
                               RealField<FighterEntry>{field::kY, &FighterEntry::y}};
constexpr std::tuple kRoundStart{IntField<RoundStart>{field::kState, &RoundStart::state}, UidField<RoundStart>{&RoundStart::uid}};
constexpr std::tuple kAimRelay{IntField<AimRelay>{field::kState, &AimRelay::state},
                           RealField<AimRelay>{field::kAimingRate, &AimRelay::aimingRate},
                           RealField<AimRelay>{field::kAimingAngle, &AimRelay::aimingAngle}};
constexpr std::tuple kBestScoreReply{IntField<BestScoreReply>{field::kState, &BestScoreReply::state}};
constexpr std::tuple kRoundTimer{IntField<RoundTimer>{field::kTimer, &RoundTimer::timer}};
constexpr std::tuple kRejoinReply{IntField<RejoinReply>{field::kState, &RejoinReply::state}};
constexpr std::tuple kOpponentAway{IntField<OpponentAway>{field::kSeconds, &OpponentAway::seconds}};

}  // namespace

// ---- builders ----

Json ToJson(const IdRequest&) { return Start(MsgId::RequestId); }
Json ToJson(const LoginRequest& m) { return Put(Start(MsgId::Login), m, kLoginRequest); }
Json ToJson(const BattleRequest& m) { return Put(Start(MsgId::RequestBattle), m, kBattleRequest); }
Json ToJson(const ReadyRequest& m) { return Put(Start(MsgId::BattleReady), m, kReadyRequest); }
Json ToJson(const RoundAck& m) { return Put(Start(MsgId::RoundStart), m, kRoundAck); }
// The struct's own id picks the message. It must be Aiming or Shot, as GetAim refuses any other.
Json ToJson(const AimRequest& m) { return Put(Start(m.id), m, kAimRequest); }
Json ToJson(const BattleEndRequest& m) { return Put(Start(MsgId::BattleEnd), m, kBattleEndRequest); }
Json ToJson(const BestScoreRequest& m) { return Put(Start(MsgId::BestScore), m, kBestScoreRequest); }
Json ToJson(const PkEndRequest& m) { return Put(Start(MsgId::PkEnd), m, kPkEndRequest); }
Json ToJson(const RejoinRequest& m) { return Put(Start(MsgId::Rejoin), m, kRejoinRequest); }

Json ToJson(const IdReply& m) { return Put(Start(MsgId::RequestId), m, kIdReply); }
Json ToJson(const LoginReply& m) { return Put(Start(MsgId::Login), m, kLoginReply); }
// Starts from a bare object: an entry travels inside a match reply's heros array and has no msgId
// of its own.
Json ToJson(const FighterEntry& m) { return Put(Json::object(), m, kFighterEntry); }

Json ToJson(const MatchReply& m) {
  Json j = Start(MsgId::RequestBattle);
  j[field::kState] = m.state;
  // Without a match there is no battle to describe, so battleId and heros are left out;
  // ParseMatchReply stops at the same point.
  if (m.state != kMatched) return j;
  j[field::kBattleId] = m.battleId;
  Json heros = Json::array();
  for (const auto& h : m.heros) heros.push_back(ToJson(h));
  j[field::kHeros] = std::move(heros);
  return j;
}

Json ToJson(const ReadyReply&) { return Start(MsgId::BattleReady); }
Json ToJson(const RoundStart& m) { return Put(Start(MsgId::RoundStart), m, kRoundStart); }
Json ToJson(const AimRelay& m) { return Put(Start(m.id), m, kAimRelay); }
Json ToJson(const BattleEndReply&) { return Start(MsgId::BattleEnd); }
Json ToJson(const BestScoreReply& m) { return Put(Start(MsgId::BestScore), m, kBestScoreReply); }
Json ToJson(const RoundTimer& m) { return Put(Start(MsgId::RoundTimer), m, kRoundTimer); }
Json ToJson(const PkEndReply&) { return Start(MsgId::PkEnd); }
Json ToJson(const RejoinReply& m) { return Put(Start(MsgId::Rejoin), m, kRejoinReply); }
Json ToJson(const OpponentAway& m) { return Put(Start(MsgId::OpponentAway), m, kOpponentAway); }
Json ToJson(const OpponentBack&) { return Start(MsgId::OpponentBack); }

// ---- parsers ----

std::optional<IdRequest> ParseIdRequest(const Json& j) { return Get<IdRequest>(j, MsgId::RequestId, kNoFields); }
std::optional<LoginRequest> ParseLoginRequest(const Json& j) {
  return Get<LoginRequest>(j, MsgId::Login, kLoginRequest);
}
std::optional<BattleRequest> ParseBattleRequest(const Json& j) {
  return Get<BattleRequest>(j, MsgId::RequestBattle, kBattleRequest);
}
std::optional<ReadyRequest> ParseReadyRequest(const Json& j) {
  return Get<ReadyRequest>(j, MsgId::BattleReady, kReadyRequest);
}
std::optional<RoundAck> ParseRoundAck(const Json& j) { return Get<RoundAck>(j, MsgId::RoundStart, kRoundAck); }
std::optional<AimRequest> ParseAimRequest(const Json& j) { return GetAim<AimRequest>(j, kAimRequest); }
std::optional<BattleEndRequest> ParseBattleEndRequest(const Json& j) {
  return Get<BattleEndRequest>(j, MsgId::BattleEnd, kBattleEndRequest);
}
std::optional<BestScoreRequest> ParseBestScoreRequest(const Json& j) {
  return Get<BestScoreRequest>(j, MsgId::BestScore, kBestScoreRequest);
}
std::optional<PkEndRequest> ParsePkEndRequest(const Json& j) {
  return Get<PkEndRequest>(j, MsgId::PkEnd, kPkEndRequest);
}
std::optional<RejoinRequest> ParseRejoinRequest(const Json& j) {
  return Get<RejoinRequest>(j, MsgId::Rejoin, kRejoinRequest);
}

std::optional<IdReply> ParseIdReply(const Json& j) { return Get<IdReply>(j, MsgId::RequestId, kIdReply); }
std::optional<LoginReply> ParseLoginReply(const Json& j) { return Get<LoginReply>(j, MsgId::Login, kLoginReply); }
std::optional<FighterEntry> ParseFighterEntry(const Json& j) {
  // Array elements can be of any JSON type, and with no id to check, HasId's object test does not
  // cover them.
  if (!j.is_object()) return std::nullopt;
  return Get<FighterEntry>(j, kFighterEntry);
}

std::optional<MatchReply> ParseMatchReply(const Json& j) {
  MatchReply m;
  if (!HasId(j, MsgId::RequestBattle) || !GetInt(j, field::kState, m.state)) return std::nullopt;
  // For any other state the reply ends here, and battleId and heros keep their initial values even
  // if the message has those keys.
  if (m.state != kMatched) return m;
  if (!GetInt64(j, field::kBattleId, m.battleId)) return std::nullopt;
  auto it = j.find(field::kHeros);
  if (it == j.end() || !it->is_array()) return std::nullopt;
  // One bad entry refuses the whole reply. The number of entries is not checked, so an empty array
  // gives a match with no fighters, and callers must look at the size before indexing.
  for (const auto& entry : *it) {
    auto h = ParseFighterEntry(entry);
    if (!h) return std::nullopt;
    m.heros.push_back(std::move(*h));
  }
  return m;
}

std::optional<ReadyReply> ParseReadyReply(const Json& j) { return Get<ReadyReply>(j, MsgId::BattleReady, kNoFields); }
std::optional<RoundStart> ParseRoundStart(const Json& j) {
  return Get<RoundStart>(j, MsgId::RoundStart, kRoundStart);
}
// A relay needs state, which aim requests do not write, while a request needs uid and battleId,
// which relays do not write. So neither parser accepts what the other's builder makes.
std::optional<AimRelay> ParseAimRelay(const Json& j) { return GetAim<AimRelay>(j, kAimRelay); }
std::optional<BattleEndReply> ParseBattleEndReply(const Json& j) {
  return Get<BattleEndReply>(j, MsgId::BattleEnd, kNoFields);
}
std::optional<BestScoreReply> ParseBestScoreReply(const Json& j) {
  return Get<BestScoreReply>(j, MsgId::BestScore, kBestScoreReply);
}
std::optional<RoundTimer> ParseRoundTimer(const Json& j) {
  return Get<RoundTimer>(j, MsgId::RoundTimer, kRoundTimer);
}
std::optional<PkEndReply> ParsePkEndReply(const Json& j) { return Get<PkEndReply>(j, MsgId::PkEnd, kNoFields); }
std::optional<RejoinReply> ParseRejoinReply(const Json& j) {
  return Get<RejoinReply>(j, MsgId::Rejoin, kRejoinReply);
}
// Any int passes for seconds, zero and negatives included; limits are up to the caller.
std::optional<OpponentAway> ParseOpponentAway(const Json& j) {
  return Get<OpponentAway>(j, MsgId::OpponentAway, kOpponentAway);
}
// Only the id can fail here, since kNoFields has nothing to check.
std::optional<OpponentBack> ParseOpponentBack(const Json& j) {
  return Get<OpponentBack>(j, MsgId::OpponentBack, kNoFields);
}

}  // namespace qv::protocol
