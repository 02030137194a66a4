#pragma once
// GameClient: the records of the HTTP API's replies and the rules every menu request
// shares — addresses, the authentication fields of the service form, the reading of a
// reply in the order transport error → error reply → success → reading error, and the
// request watchdog.
//
// Replies are read in member order (the envelope's message is its second member by
// position). Counts and scores read from a JSON integer or from a numeric text alike.
// Nothing here throws: a reply that does not read gives an error text.
//
// Every text a server supplies is shown through PlainText or on a label that renders
// no markup, so a name or message cannot colour or break the screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/net/web_request.h"

namespace qv::game::GameClient {

struct RankScoreVo {
  std::string nickname;
  int score = 0;
};

struct RankPkVo {
  std::string nickname;
  int pkCount = 0;
  int pkVictory = 0;
  int pkDefeat = 0;
  /// The win rate as the server writes it, without "%".
  std::string pkWin;
};

struct UserScoreRankRespone {
  std::vector<RankScoreVo> rankList;
  std::optional<RankScoreVo> myRank;
};

struct UserPkRankRespone {
  std::vector<RankPkVo> rankList;
  std::optional<RankPkVo> myRank;
};

template <class T>
struct ApiResult {
  int code = 0;
  std::string msg;
  T data{};
};

/// How a finished request came out.
struct Reply {
  enum class Kind { TransportError, ErrorReply, Success, ReadError };
  Kind kind = Kind::ReadError;
  /// Transport: the transfer's error. Error reply: the second member as text. Read
  /// error: what did not read. Empty on success.
  std::string text;
  /// The reply object (success and error reply).
  nlohmann::ordered_json body;
};

/// An API reply: an integer "code" other than 200 is an error reply.
Reply ReadApiReply(const WebRequest& request);
/// A service reply: an object of exactly two members is an error reply.
Reply ReadServiceReply(const WebRequest& request);
/// The same from a finished transfer's error text (empty when the reply arrived) and body;
/// the forms above read a request through these.
Reply ReadApiReply(std::string_view transportError, std::string_view text);
Reply ReadServiceReply(std::string_view transportError, std::string_view text);

/// The first two outcomes every request shares: a transport error (logged with `what`)
/// shows `network`, an error reply shows `server` followed by its message as plain text,
/// both through `show`. True when it was one of them: the request is over.
bool Failed(const Reply& reply, std::string_view what, const std::string& network,
            const std::string& server, const std::function<void(const std::string&)>& show);

/// The endless ranking's payload ("data"); nullopt with `error` set when it does not read.
std::optional<UserScoreRankRespone> ReadScoreRanking(const nlohmann::ordered_json& body,
                                                     std::string& error);
std::optional<UserPkRankRespone> ReadPkRanking(const nlohmann::ordered_json& body,
                                               std::string& error);
/// An integer member, from a JSON integer or a text holding one.
std::optional<int> ReadInt(const nlohmann::ordered_json& object, const char* key,
                           std::string& error);
/// A text member.
std::optional<std::string> ReadText(const nlohmann::ordered_json& object, const char* key,
                                    std::string& error);
/// Any JSON value written as text: a string as it is, anything else as JSON.
std::string AsText(const nlohmann::ordered_json& value);

/// "http://" + the API host ("net.apiHost") + `path`; a host that already names a scheme
/// is used as it is.
std::string ApiUrl(std::string_view path);
/// The stored "UID" as one path segment, or "0" when it is absent or empty (the
/// rankings' account id).
std::string RankAccountId();
/// `text` percent-encoded but for letters, digits and "-._~".
std::string PathSegment(std::string_view text);
/// The service form's first three fields: userid, timestamp, token of the login (and
/// the player's language when it is not Chinese).
WebRequest::Form AuthForm();
/// Asks for the server's texts in the player's language ("lang"; none for Chinese).
void AddLanguage(WebRequest::Form& form);

/// `text` with its colour markup made inert: every "<" is written as the full-width
/// "＜", so no part of it reads as a tag, even next to the game's own markup.
std::string PlainText(std::string_view text);

/// The request watchdog (the scene's PostTimer) for one request: Arm marks a request
/// outstanding (with its no-response action, if any), Disarm ends it. Once the watchdog
/// has answered for a request, that request's outcome is late: TimedOut() says so and
/// the outcome is dropped, so the player reads one message, not two.
class Watch {
 public:
  void Arm(std::function<void()> onTimeUp = {});
  void Disarm();
  bool TimedOut() const;

 private:
  unsigned armedAt_ = 0;
};

}  // namespace qv::game::GameClient
