/*
 * Turns lines received from the server into handler calls and builds the login and score messages
 * sent back. Poll drives the socket once per call, Dispatch parses a line and picks the handler by
 * its number, and Text helps handlers read fields. Dropped lines are logged through ForLog, which
 * masks the player id.
 */
#include "game/net/channel_owner.h"

#include <algorithm>
#include <exception>

#include "base/json_reader.h"
#include "engine/core/log.h"
#include "game/net/tcp_socket.h"
#include "protocol/messages.h"

namespace qv::game::Net {

bool Dispatch(const std::string& line, const std::vector<MessageHandler>& handlers,
              std::string_view owner) {
  // The size test comes first because front() and back() are undefined on an empty string.
  if (line.size() < 2 || line.front() != '{' || line.back() != '}') return false;
  std::string error;
  // The server is as untrusted as any input: the shared reader caps nesting while it parses.
  auto parsed = JsonReader::Parse(line, error);
  if (!parsed) {
    QV_LOG_ERROR(owner << ": message dropped (" << error << "): " << ForLog(line));
    return false;
  }
  // Covers the lookup of "msgId" as well as the handler: at() throws when the key is absent, and
  // one bad message must not end the caller's loop.
  try {
    const nlohmann::json& message = *parsed;
    const nlohmann::json& id = message.at("msgId");
    if (!id.is_number_integer()) {
      QV_LOG_ERROR(owner << ": msgId is not an integer: " << ForLog(line));
      return false;
    }
    long long msgId = id.get<long long>();
    // Also catches unsigned ids too large for long long, which turn negative in the conversion.
    if (msgId < 0) {
      QV_LOG_ERROR(owner << ": negative msgId: " << ForLog(line));
      return false;
    }
    // With 10 handlers, id 9 is the last slot and id 10 is ignored. An empty slot is tested too,
    // since calling it would throw.
    if (msgId >= static_cast<long long>(handlers.size()) || !handlers[size_t(msgId)]) return false;
    handlers[size_t(msgId)](message);
    return true;
  } catch (const std::exception& e) {
    QV_LOG_ERROR(owner << ": message dropped (" << e.what() << "): " << ForLog(line));
    return false;
  }
}

std::string Text(const nlohmann::json& message, const char* key) {
  const nlohmann::json& value = message.at(key);
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  throw std::runtime_error(std::string("\"") + key + "\" is neither text nor a number");
}

// Works on the raw text, because lines that failed to parse are logged too. For example
// {"UID":"ab1","score":5} becomes {"UID":"***","score":5}.
std::string ForLog(std::string_view line) {
  static constexpr std::string_view kKey = "\"UID\"";
  std::string out;
  std::size_t from = 0;
  while (true) {
    std::size_t key = line.find(kKey, from);
    if (key == std::string_view::npos) break;
    std::size_t at = key + kKey.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == ':')) ++at;
    std::size_t end = at;
    if (at < line.size() && line[at] == '"') {
      // An escaped character is skipped, so \" does not end the value early.
      for (end = at + 1; end < line.size() && line[end] != '"'; ++end)
        if (line[end] == '\\') ++end;
      // Steps past the closing quote; the limit covers a value cut off before it.
      end = std::min(end + 1, line.size());
    } else {
      while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    }
    out.append(line.substr(from, at - from));
    if (end > at) out += "\"***\"";
    // The search resumes behind the value, so the loop always advances.
    from = end;
  }
  out.append(line.substr(from));
  return out;
}

void Poll(TCPSocket* channel, const std::atomic<bool>& isConnected, bool& lossLogged,
          const char* lossMessage) {
  if (!isConnected || !channel) return;
  if (channel->IsConnected()) {
    channel->Update();
  } else if (!lossLogged) {
    // Once per connection: the flag stays set after a loss, and a line per step
    // would flood the log for as long as the game runs.
    QV_LOG_ERROR(lossMessage);
    lossLogged = true;
  }
}

// The shared wire format keeps the members in the server's order.
std::string RequestIdMessage() { return protocol::Encode(protocol::IdRequest{}); }

std::string LoginMessage(const std::string& uid) {
  return protocol::Encode(protocol::LoginRequest{uid});
}

std::string PostScoreMessage(const std::string& uid, int score) {
  return protocol::Encode(protocol::BestScoreRequest{uid, score});
}

}  // namespace qv::game::Net
