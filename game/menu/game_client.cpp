/*
 * Turns finished web requests into checked records and builds the addresses and forms that
 * requests need. ReadApiReply and ReadServiceReply sort a reply by outcome, Failed reports the
 * first two outcomes, and ReadScoreRanking and ReadPkRanking take a ranking out of the body with
 * ReadInt and ReadText. Those readers report trouble through an error text and an empty optional.
 * Watch objects share one counter, so Arm has to come before TimedOut is asked.
 */
#include "game/data/language.h"
#include "game/menu/game_client.h"

#include <cctype>
#include <charconv>

#include "base/json_reader.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "game/net/login_data.h"
#include "game/widgets/post_timer.h"

namespace qv::game::GameClient {
namespace {

// Times the watchdog has answered for the requests outstanding then.
unsigned gAnswered = 0;

using Json = nlohmann::ordered_json;

std::optional<Json> ParseObject(std::string_view text, std::string& error) {
  // The shared reader caps nesting: a reply is outside input.
  std::string why;
  std::optional<Json> parsed = JsonReader::ParseOrdered(text, why);
  if (!parsed) {
    QV_LOG_DEBUG("reply not read: " << why);
    error = "the reply is not JSON";
    return std::nullopt;
  }
  Json& body = *parsed;
  if (!body.is_object()) {
    error = "the reply is not a JSON object";
    return std::nullopt;
  }
  return body;
}

// Appends one record per entry of "rankList" and stops at the first bad one. Entries read before
// that stay in out, so a caller must drop the list on false, as both ranking readers do. An empty
// list succeeds.
template <class T>
bool ReadList(const Json& data, std::vector<T>& out, std::string& error,
              bool (*readEntry)(const Json&, T&, std::string&)) {
  auto list = data.find("rankList");
  if (list == data.end() || !list->is_array()) {
    error = "\"rankList\" is missing or not a list";
    return false;
  }
  for (const Json& entry : *list) {
    T record;
    if (!entry.is_object()) {
      error = "a ranking entry is not an object";
      return false;
    }
    if (!readEntry(entry, record, error)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

bool ReadScoreEntry(const Json& e, RankScoreVo& r, std::string& error) {
  auto name = ReadText(e, "nickname", error);
  auto score = ReadInt(e, "score", error);
  if (!name || !score) return false;
  r.nickname = *name;
  r.score = *score;
  return true;
}

// Each required read runs only if the one before it succeeded, so error keeps the text of the
// first member that failed. r is not touched until the four required members have been read.
bool ReadPkEntry(const Json& e, RankPkVo& r, std::string& error) {
  auto name = ReadText(e, "nickname", error);
  auto count = name ? ReadInt(e, "pkCount", error) : std::nullopt;
  auto victory = count ? ReadInt(e, "pkVictory", error) : std::nullopt;
  auto win = victory ? ReadText(e, "pkWin", error) : std::nullopt;
  if (!win) return false;
  r.nickname = *name;
  r.pkCount = *count;
  r.pkVictory = *victory;
  r.pkWin = *win;
  // Not shown; a server that leaves it out is still read.
  std::string ignored;
  if (auto defeat = ReadInt(e, "pkDefeat", ignored)) r.pkDefeat = *defeat;
  return true;
}

// The result points into body, so it is valid only while body lives unchanged.
const Json* Data(const Json& body, std::string& error) {
  auto data = body.find("data");
  if (data == body.end() || !data->is_object()) {
    error = "\"data\" is missing or not an object";
    return nullptr;
  }
  return &*data;
}

}  // namespace

std::string AsText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

Reply ReadApiReply(const WebRequest& request) {
  return ReadApiReply(request.error(), request.text());
}

Reply ReadApiReply(std::string_view transportError, std::string_view text) {
  Reply reply;
  if (!transportError.empty()) {
    reply.kind = Reply::Kind::TransportError;
    reply.text = transportError;
    return reply;
  }
  // ParseObject writes its error straight into reply.text and kind still has its initial
  // ReadError, so the early return below already carries a complete reading error.
  auto body = ParseObject(text, reply.text);
  if (!body) return reply;
  auto code = body->find("code");
  if (code == body->end() || !code->is_number_integer()) {
    reply.text = "\"code\" is missing or not an integer";
    return reply;
  }
  if (code->get<long long>() != 200) {
    reply.kind = Reply::Kind::ErrorReply;
    // The message is found by position, which relies on ordered_json keeping the members as they
    // were sent: {"code":500,"msg":"Busy"} gives Busy. With a lone "code" the text stays empty.
    if (body->size() >= 2) reply.text = AsText(std::next(body->begin())->get<Json>());
  } else {
    reply.kind = Reply::Kind::Success;
  }
  reply.body = std::move(*body);
  return reply;
}

// A ReadError returns false just as a Success does, so the caller has to tell those two apart
// itself. The transfer's own error goes to the log, while the player sees network.
bool Failed(const Reply& reply, std::string_view what, const std::string& network,
            const std::string& server, const std::function<void(const std::string&)>& show) {
  if (reply.kind == Reply::Kind::TransportError) {
    QV_LOG_WARN(what << ": " << reply.text);
    show(network);
    return true;
  }
  if (reply.kind == Reply::Kind::ErrorReply) {
    show(server + PlainText(reply.text));
    return true;
  }
  return false;
}

Reply ReadServiceReply(const WebRequest& request) {
  return ReadServiceReply(request.error(), request.text());
}

Reply ReadServiceReply(std::string_view transportError, std::string_view text) {
  Reply reply;
  if (!transportError.empty()) {
    reply.kind = Reply::Kind::TransportError;
    reply.text = transportError;
    return reply;
  }
  auto body = ParseObject(text, reply.text);
  if (!body) return reply;
  // The member count alone decides here; the names are not looked at. A success payload must
  // therefore never have exactly two members.
  if (body->size() == 2) {
    reply.kind = Reply::Kind::ErrorReply;
    reply.text = AsText(std::next(body->begin())->get<Json>());
  } else {
    reply.kind = Reply::Kind::Success;
  }
  reply.body = std::move(*body);
  return reply;
}

// Takes a JSON integer in the 32-bit range, or a text that from_chars consumes to its last
// character. So 42 and "42" both give 42, while "42a", " 42", "+42", 4.5 and 3000000000 end at the
// error below.
std::optional<int> ReadInt(const Json& object, const char* key, std::string& error) {
  auto it = object.find(key);
  if (it == object.end()) {
    error = std::string("\"") + key + "\" is missing";
    return std::nullopt;
  }
  if (it->is_number_integer()) {
    long long v = it->get<long long>();
    if (v >= INT32_MIN && v <= INT32_MAX) return int(v);
  } else if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return v;
  }
  error = std::string("\"") + key + "\" is not a whole number";
  return std::nullopt;
}

std::optional<std::string> ReadText(const Json& object, const char* key, std::string& error) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    error = std::string("\"") + key + "\" is missing or not a text";
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::optional<UserScoreRankRespone> ReadScoreRanking(const Json& body, std::string& error) {
  const Json* data = Data(body, error);
  UserScoreRankRespone out;
  if (!data || !ReadList<RankScoreVo>(*data, out.rankList, error, &ReadScoreEntry))
    return std::nullopt;
  // The player's own rank is optional: when it is absent or does not read, its error is dropped
  // and the list is still returned.
  if (auto my = data->find("myRank"); my != data->end() && my->is_object()) {
    RankScoreVo r;
    std::string ignored;
    if (ReadScoreEntry(*my, r, ignored)) out.myRank = r;
  }
  return out;
}

std::optional<UserPkRankRespone> ReadPkRanking(const Json& body, std::string& error) {
  const Json* data = Data(body, error);
  UserPkRankRespone out;
  if (!data || !ReadList<RankPkVo>(*data, out.rankList, error, &ReadPkEntry)) return std::nullopt;
  if (auto my = data->find("myRank"); my != data->end() && my->is_object()) {
    RankPkVo r;
    std::string ignored;
    if (ReadPkEntry(*my, r, ignored)) out.myRank = r;
  }
  return out;
}

std::string ApiUrl(std::string_view path) {
  std::string host = Config::GetString("net.apiHost");
  while (!host.empty() && host.back() == '/') host.pop_back();
  // The path is appended without a separator to a host that has lost its trailing slashes, so path
  // must bring its own leading slash.
  if (host.find("://") == std::string::npos) host = "http://" + host;
  return host + std::string(path);
}

std::string RankAccountId() {
  std::string uid = Prefs::GetString("UID", "");
  // The id came from a server: escaped, it stays one path segment whatever it holds.
  return uid.empty() ? "0" : PathSegment(uid);
}

std::string PathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: isalnum must not be given a negative value, and c >> 4 has to stay
  // within 0 to 15 to index kHex. A character of several bytes becomes several escapes, so é in
  // UTF-8 gives %C3%A9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void AddLanguage(WebRequest::Form& form) {
  // Only English is asked for: the server answers in Chinese by default.
  if (Language::IsEnglish()) form.emplace_back("lang", Language::kEnglish);
}

WebRequest::Form AuthForm() {
  const LoginData& login = LoginData::GetInstance();
  WebRequest::Form form{{"userid", std::to_string(login.userID)},
                        {"timestamp", login.timeStampGeted},
                        {"token", login.token}};
  AddLanguage(form);
  return form;
}

std::string PlainText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is enough for UTF-8, where the byte of "<" never occurs inside a longer
  // character.
  for (char c : text) {
    if (c == '<')
      out += "\xEF\xBC\x9C";  // U+FF1C FULLWIDTH LESS-THAN SIGN
    else
      out += c;
  }
  return out;
}

// Remembers the shared count as it stands; the request is late once the count has moved. A watch
// armed at 3 reads as timed out when the timer raises the count to 4, and arming it again takes 4
// as its new mark.
void Watch::Arm(std::function<void()> onTimeUp) {
  armedAt_ = gAnswered;
  PostTimer* timer = PostTimer::Instance();
  if (!timer) return;
  if (onTimeUp)
    timer->Arm([fn = std::move(onTimeUp)] {
      // Counted before fn runs, so TimedOut() is already true inside the action.
      ++gAnswered;
      fn();
    });
  else
    timer->Arm();
}

void Watch::Disarm() {
  if (PostTimer* timer = PostTimer::Instance()) timer->Disarm();
}

bool Watch::TimedOut() const { return gAnswered != armedAt_; }

}  // namespace qv::game::GameClient
