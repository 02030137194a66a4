#pragma once
// Shared set-up of the fuzz harnesses: a quiet log and a scratch folder of their own.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace qv::fuzz {

/// Errors are the expected outcome of almost every input; writing them would be all the
/// fuzzer does.
inline void QuietLog() {
  Log::SetMinLevel(LogLevel::Error);
  Log::SetSink([](const LogRecord&) {});
}

/// A folder for this process, in memory when the system has /dev/shm: the settings store
/// flushes every save to disk.
inline std::filesystem::path ScratchDir(const char* name) {
  std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  auto dir = base / ("qv_fuzz_" + std::string(name) + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

/// Empties `dir` (what a run left: set-aside files, temporary saves).
inline void ClearDir(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    std::filesystem::remove_all(e.path(), ec);
}

inline void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace qv::fuzz
