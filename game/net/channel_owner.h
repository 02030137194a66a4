#pragma once
// What the three owners of a message channel (the duel, the endless mode and the
// guide) share: the dispatch rule, the once-per-step poll and the login
// exchange's messages.
//
// Dispatch: only a line that starts with "{" and ends with "}" is parsed; its
// integer "msgId" picks the handler; ids past the table and empty slots are
// ignored; a negative or non-integer id, bad JSON or a failing handler is logged
// and the line dropped.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::game::Net {

class TCPSocket;

using MessageHandler = std::function<void(const nlohmann::json&)>;

/// Runs the handler `line` names; false when the line was ignored or dropped.
/// `owner` names the owner in the log.
bool Dispatch(const std::string& line, const std::vector<MessageHandler>& handlers,
              std::string_view owner);

/// The value of `key` as text: a string as it is, a number in decimal. Throws
/// (inside a handler, so Dispatch logs it) when the key is absent or of another kind.
std::string Text(const nlohmann::json& message, const char* key);

/// `line` with the value of every "UID" member masked: the id is the player's
/// credential on the server, and a log is no place for it.
std::string ForLog(std::string_view line);

/// The per-step poll of an owner: while `isConnected`, a channel that still
/// reports connected delivers one line; one that does not is logged once with
/// `lossMessage` (`lossLogged` remembers it; clear it for each new connection).
void Poll(TCPSocket* channel, const std::atomic<bool>& isConnected, bool& lossLogged,
          const char* lossMessage);

// The login exchange (one JSON object per message, keys in this order).
/// {"msgId":1}
std::string RequestIdMessage();
/// {"msgId":2,"UID":uid}
std::string LoginMessage(const std::string& uid);
/// {"msgId":9,"UID":uid,"score":score}
std::string PostScoreMessage(const std::string& uid, int score);

}  // namespace qv::game::Net
