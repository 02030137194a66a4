#include "server/log.h"

#include "server/storage/uid_hash.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

namespace qv::server {
namespace {

// One lock keeps records whole and the sink swap safe across threads.
std::mutex& SinkMutex() {
  // Built on first use, so logging from another file's static initialiser works.
  static std::mutex m;
  return m;
}
// Touch the sink only with SinkMutex held.
Log::Sink& CurrentSink() {
  static Log::Sink sink;
  return sink;
}
std::atomic<int> gMinLevel{static_cast<int>(LogLevel::Info)};
std::atomic<bool> gJson{false};

std::string_view BaseName(std::string_view file) {
  auto slash = file.find_last_of('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

// Control characters from a hostile peer must not forge log lines.
void WriteEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    // Unsigned, so UTF-8 bytes from 0x80 up pass through unchanged; a newline comes out as \x0a.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
}

}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warn";
    case LogLevel::Error: return "error";
  }
  return "?";
}

// Matches lower-case names only and leaves `out` alone when it returns false.
bool Log::ParseLevel(std::string_view text, LogLevel& out) {
  if (text == "debug") out = LogLevel::Debug;
  else if (text == "info") out = LogLevel::Info;
  else if (text == "warn" || text == "warning") out = LogLevel::Warning;
  else if (text == "error") out = LogLevel::Error;
  else return false;
  return true;
}

void Log::Write(LogLevel level, std::string_view file, int line, std::string_view message) {
  if (!Enabled(level)) return;
  // The record holds views, good only for the length of this call; a sink that keeps the text must
  // copy it.
  LogRecord rec{level, BaseName(file), line, message};
  std::lock_guard lock(SinkMutex());
  // The sink runs under the lock, so it must not log or call SetSink itself: the mutex is not
  // recursive and the thread would deadlock.
  if (CurrentSink()) {
    CurrentSink()(rec);
    return;
  }
  auto now = std::chrono::system_clock::now();
  auto secs = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // UTC, as the "Z" in the stamp says. The _r form fills our own struct instead of one shared
  // between threads.
  gmtime_r(&secs, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out;
  if (gJson) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(millis));
    nlohmann::json record = {
        {"time", std::string(stamp) + fraction},
        {"level", LevelName(level)},
        {"message", std::string(message)},
        {"fields", {{"source", std::string(rec.file) + ":" + std::to_string(line)}}},
    };
    // A hostile peer's bytes in a message must not make the line unreadable.
    out = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // dump without indentation stays on one line and escapes control characters, so WriteEscaped
    // is not needed on this path.
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    return;
  }
  out.reserve(64 + message.size());
  out += stamp;
  char tail[64];
  // Levels are padded to five characters, so "info" and "warn" line up with "debug" and "error".
  std::snprintf(tail, sizeof tail, ".%03dZ %-5s ", static_cast<int>(millis), LevelName(level));
  out += tail;
  out += rec.file;
  out += ':';
  out += std::to_string(line);
  out += ": ";
  WriteEscaped(out, message);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

void Log::SetFormat(LogFormat format) { gJson = format == LogFormat::Json; }

bool Log::ParseFormat(std::string_view text, LogFormat& out) {
  if (text == "text") out = LogFormat::Text;
  else if (text == "json") out = LogFormat::Json;
  else return false;
  return true;
}

void Log::SetMinLevel(LogLevel level) { gMinLevel = static_cast<int>(level); }
LogLevel Log::MinLevel() { return static_cast<LogLevel>(gMinLevel.load()); }

// Returns the old sink so the caller can put it back. Since Write holds the same lock throughout,
// no call is still inside the old sink when this returns.
Log::Sink Log::SetSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  Sink prev = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return prev;
}

// The sink captures `this`, so the object must stay at its address until the destructor unhooks
// it.
LogCapture::LogCapture() : previousLevel(Log::MinLevel()) {
  Log::SetMinLevel(LogLevel::Debug);
  previous = Log::SetSink([this](const LogRecord& r) {
    std::lock_guard lock(mutex);
    entries.push_back({r.level, std::string(r.message)});
  });
}

// The sink goes first, while `mutex` and `entries` still exist. Nested captures must end in
// reverse order, or an outer one's sink is put back after its object is gone.
LogCapture::~LogCapture() {
  Log::SetSink(std::move(previous));
  Log::SetMinLevel(previousLevel);
}

std::vector<LogCapture::Entry> LogCapture::Entries() const {
  std::lock_guard lock(mutex);
  return entries;
}

// Finds entries at `level` or above, so asking for Warning also finds an Error.
bool LogCapture::Contains(std::string_view needle, LogLevel level) const {
  std::lock_guard lock(mutex);
  for (const auto& e : entries)
    if (e.level >= level && e.message.find(needle) != std::string::npos) return true;
  return false;
}

// With a burst of 3, five calls in one window give three true and two false; the first call
// allowed in the next window sets `suppressed` to 2. A refused call leaves `suppressed` untouched.
bool LogLimiter::Allow(std::uint64_t& suppressed) {
  std::lock_guard lock(mutex);
  auto now = std::chrono::steady_clock::now();
  // A window opens with the first call after the last one ran out, not on a fixed beat. `dropped`
  // is kept across the change so it can still be reported.
  if (now - windowStart >= window) {
    windowStart = now;
    used = 0;
  }
  if (used >= burst) {
    ++dropped;
    return false;
  }
  ++used;
  suppressed = dropped;
  dropped = 0;
  return true;
}

std::string UidTag(std::string_view uid) {
  // The head of the hash the database keys identities by, so an operator can
  // name an identity from a log line (quivra-server admin show u:…). Forty bits
  // of a SHA-256 of 128 random bits cannot lead back to the UID.
  return "u:" + UidHash(uid).substr(0, 10);
}

}  // namespace qv::server
