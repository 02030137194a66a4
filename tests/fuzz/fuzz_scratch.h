#pragma once
// Scratch folders and input helpers every harness may use; no engine, so the server's
// harnesses can take them too.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fuzz {

namespace detail {

inline std::vector<std::filesystem::path>& Scratches() {
  static auto* dirs = new std::vector<std::filesystem::path>;  // outlives every static
  return *dirs;
}

inline void RemoveScratches() {
  std::error_code ec;
  for (const auto& dir : Scratches()) std::filesystem::remove_all(dir, ec);
}

// A crash, a time-out or a kill ends a harness without running exit handlers: whatever
// such a run left is removed by the next harness that starts.
inline void RemoveOrphans(const std::filesystem::path& base) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
    std::string name = e.path().filename().string();
    if (!name.starts_with("qv_fuzz_")) continue;
    auto cut = name.rfind('_');
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + cut + 1, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
  }
}

}  // namespace detail

/// A folder for this process, in memory when the system has /dev/shm (the settings store
/// and the server's database flush every write). Removed when the process exits.
inline std::filesystem::path ScratchDir(const char* name) {
  std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  static std::once_flag once;
  std::call_once(once, [&] {
    detail::RemoveOrphans(base);
    std::atexit(&detail::RemoveScratches);
  });
  auto dir = base / ("qv_fuzz_" + std::string(name) + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  detail::Scratches().push_back(dir);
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
