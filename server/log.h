#pragma once
// Server log: levels, UTC time stamps, file and line, to standard error, safe
// from any thread (the io_context and the storage worker both write).
//
//   QVS_LOG_INFO("battle " << id << " started for " << UidTag(uid));
//   QVS_LOG_LIMITED(Warning, "dropped a bad line from " << peer);
//
// A UID is a player's only credential: log UidTag(uid), never the UID.
// QVS_LOG_LIMITED is for lines a hostile client can trigger at will; each call
// site writes a burst, then goes quiet for the rest of its window and says how
// many lines it swallowed when it speaks again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::server {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };
/// Text: one readable line a record. Json: one JSON object a line
/// ({"time","level","message","fields"}), for log shippers.
enum class LogFormat { Text, Json };

struct LogRecord {
  LogLevel level;
  std::string_view file;  // base name
  int line;
  std::string_view message;
};

class Log {
 public:
  using Sink = std::function<void(const LogRecord&)>;

  /// Writes one record to the current sink (standard error by default).
  static void Write(LogLevel level, std::string_view file, int line, std::string_view message);

  /// Records below this level are dropped (default: Info).
  static void SetMinLevel(LogLevel level);
  static LogLevel MinLevel();
  static bool Enabled(LogLevel level) { return level >= MinLevel(); }
  /// "debug", "info", "warn"/"warning", "error"; false for anything else.
  static bool ParseLevel(std::string_view text, LogLevel& out);

  static void SetFormat(LogFormat format);
  /// "text" or "json"; false for anything else.
  static bool ParseFormat(std::string_view text, LogFormat& out);

  /// Replaces the sink; an empty function restores standard error. Returns the previous sink.
  static Sink SetSink(Sink sink);

  static const char* LevelName(LogLevel level);
};

/// Collects every record written while it lives (all levels), for tests.
class LogCapture {
 public:
  struct Entry {
    LogLevel level;
    std::string message;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Entry> Entries() const;
  /// True when some record at `level` or above contains `needle`.
  bool Contains(std::string_view needle, LogLevel level = LogLevel::Debug) const;

 private:
  mutable std::mutex mutex;  // records arrive from the io_context and storage threads
  std::vector<Entry> entries;
  Log::Sink previous;
  LogLevel previousLevel;
};

/// A burst budget per window for one call site of QVS_LOG_LIMITED.
class LogLimiter {
 public:
  LogLimiter(int burst, std::chrono::milliseconds window) : burst(burst), window(window) {}
  /// True when a line may be written now; `suppressed` then holds how many
  /// lines were swallowed since the last one written.
  bool Allow(std::uint64_t& suppressed);

 private:
  std::mutex mutex;
  int burst;
  std::chrono::milliseconds window;
  std::chrono::steady_clock::time_point windowStart{};
  int used = 0;
  std::uint64_t dropped = 0;
};

/// A short, stable tag for a UID in logs (10 hex digits of a hash). Two
/// tags tell identities apart in a log without giving the credential away.
std::string UidTag(std::string_view uid);

}  // namespace qv::server

#define QVS_LOG_AT(level, expr)                                                    \
  do {                                                                             \
    if (::qv::server::Log::Enabled(level)) {                                       \
      std::ostringstream qvs_log_stream_;                                          \
      qvs_log_stream_ << expr;                                                     \
      ::qv::server::Log::Write(level, __FILE__, __LINE__, qvs_log_stream_.str()); \
    }                                                                              \
  } while (false)

#define QVS_LOG_DEBUG(expr) QVS_LOG_AT(::qv::server::LogLevel::Debug, expr)
#define QVS_LOG_INFO(expr) QVS_LOG_AT(::qv::server::LogLevel::Info, expr)
#define QVS_LOG_WARN(expr) QVS_LOG_AT(::qv::server::LogLevel::Warning, expr)
#define QVS_LOG_ERROR(expr) QVS_LOG_AT(::qv::server::LogLevel::Error, expr)

// At most 10 lines per 10 s from one call site; `level` is Debug, Info, Warning or Error.
#define QVS_LOG_LIMITED(level, expr)                                                    \
  do {                                                                                  \
    if (::qv::server::Log::Enabled(::qv::server::LogLevel::level)) {                    \
      static ::qv::server::LogLimiter qvs_limiter_(10, std::chrono::seconds(10));       \
      std::uint64_t qvs_suppressed_ = 0;                                                \
      if (qvs_limiter_.Allow(qvs_suppressed_)) {                                        \
        std::ostringstream qvs_log_stream_;                                             \
        qvs_log_stream_ << expr;                                                        \
        if (qvs_suppressed_ > 0)                                                        \
          qvs_log_stream_ << " (" << qvs_suppressed_ << " similar lines suppressed)";   \
        ::qv::server::Log::Write(::qv::server::LogLevel::level, __FILE__, __LINE__,     \
                                 qvs_log_stream_.str());                                \
      }                                                                                 \
    }                                                                                   \
  } while (false)
