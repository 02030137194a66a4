#pragma once
// Engine log: levels, time stamps, file and line, and a capture hook for tests.
//
//   QV_LOG_INFO("loaded " << count << " rows from " << path);
//
// The message is built with a stream so any printable value can be written.

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

struct LogRecord {
  LogLevel level;
  double time;  ///< seconds since the process started
  std::string_view file;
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

  /// Replaces the sink; an empty function restores the default. Returns the previous sink.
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

  const std::vector<Entry>& Entries() const { return entries; }
  /// True when some record at `level` or above contains `needle`.
  bool Contains(std::string_view needle, LogLevel level = LogLevel::Debug) const;
  void Clear() { entries.clear(); }

 private:
  std::vector<Entry> entries;
  Log::Sink previous;
  LogLevel previousLevel;
};

}  // namespace qv

#define QV_LOG_AT(level, expr)                                           \
  do {                                                                   \
    if (::qv::Log::Enabled(level)) {                                     \
      std::ostringstream qv_log_stream_;                                 \
      qv_log_stream_ << expr;                                            \
      ::qv::Log::Write(level, __FILE__, __LINE__, qv_log_stream_.str()); \
    }                                                                    \
  } while (false)

#define QV_LOG_DEBUG(expr) QV_LOG_AT(::qv::LogLevel::Debug, expr)
#define QV_LOG_INFO(expr) QV_LOG_AT(::qv::LogLevel::Info, expr)
#define QV_LOG_WARN(expr) QV_LOG_AT(::qv::LogLevel::Warning, expr)
#define QV_LOG_ERROR(expr) QV_LOG_AT(::qv::LogLevel::Error, expr)

#ifdef NDEBUG
#define QV_ASSERT(cond) ((void)0)
#else
#define QV_ASSERT(cond)                                                 \
  do {                                                                  \
    if (!(cond)) ::qv::detail::AssertFailed(#cond, __FILE__, __LINE__); \
  } while (false)
#endif

namespace qv::detail {
[[noreturn]] void AssertFailed(const char* cond, const char* file, int line);
}
