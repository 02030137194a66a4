/*
 * Filters log records by level, stamps them with the elapsed time and hands them to one
 * replaceable sink, or to standard error when none is set. The level is atomic and read without a
 * lock, while the sink is used only under a mutex. The capture class builds on this by swapping in
 * its own sink and lowering the level, then restoring both when destroyed.
 */
#include "engine/core/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qv {
namespace {

const auto kStart = std::chrono::steady_clock::now();

// The sink may be called from network and loader threads; one lock keeps
// records whole and the sink swap safe.
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
Log::Sink& CurrentSink() {
  static Log::Sink sink;
  return sink;
}
std::atomic<int> gMinLevel{static_cast<int>(LogLevel::Info)};

// "engine/core/log.cpp" gives "log.cpp"; the result is a view into the same characters.
std::string_view BaseName(std::string_view file) {
  auto slash = file.find_last_of('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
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

// The record only borrows its text, so a sink that keeps it must copy it. The sink runs with the
// lock held and must not log or swap sinks itself, since the mutex is not recursive.
void Log::Write(LogLevel level, std::string_view file, int line, std::string_view message) {
  if (!Enabled(level)) return;
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
  LogRecord rec{level, t, BaseName(file), line, message};
  std::lock_guard lock(SinkMutex());
  if (CurrentSink()) {
    CurrentSink()(rec);
    return;
  }
  std::fprintf(stderr, "[%9.3f] %-5s %.*s:%d: %.*s\n", t, LevelName(level),
               static_cast<int>(rec.file.size()), rec.file.data(), line,
               static_cast<int>(message.size()), message.data());
}

void Log::SetMinLevel(LogLevel level) { gMinLevel = static_cast<int>(level); }
LogLevel Log::MinLevel() { return static_cast<LogLevel>(gMinLevel.load()); }

Log::Sink Log::SetSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  Sink prev = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return prev;
}

// The sink holds a pointer to this object, so nested captures must end in reverse order.
LogCapture::LogCapture() : previousLevel(Log::MinLevel()) {
  Log::SetMinLevel(LogLevel::Debug);
  previous = Log::SetSink([this](const LogRecord& r) {
    entries.push_back({r.level, std::string(r.message)});
  });
}

LogCapture::~LogCapture() {
  Log::SetSink(std::move(previous));
  Log::SetMinLevel(previousLevel);
}

bool LogCapture::Contains(std::string_view needle, LogLevel level) const {
  for (const auto& e : entries)
    if (e.level >= level && e.message.find(needle) != std::string::npos) return true;
  return false;
}

namespace detail {
void AssertFailed(const char* cond, const char* file, int line) {
  std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", cond, file, line);
  std::abort();
}
}  // namespace detail

}  // namespace qv
