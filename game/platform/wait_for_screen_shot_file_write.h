#pragma once
// WaitForScreenShotFileWrite: writes a capture's bytes to a file on a background thread
// and lets a routine wait for it (`co_await` a shared_ptr of it, or poll IsDone once per
// frame).
//
// The writer thread stores isError and errorString first and releases the waiter last
// (m_bWait, release); the main thread reads the two only after it has seen the release
// (acquire), so they need no lock. The destructor waits for the writer.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qv::game {

class WaitForScreenShotFileWrite {
 public:
  static constexpr const char* kLostState = "System Error! file Call back fun lose state";

  /// Opens `path` (created or replaced) and starts the write. A file that does not open
  /// fails at once, without a thread.
  WaitForScreenShotFileWrite(std::filesystem::path path, std::vector<std::uint8_t> bytes);
  ~WaitForScreenShotFileWrite();
  WaitForScreenShotFileWrite(const WaitForScreenShotFileWrite&) = delete;
  WaitForScreenShotFileWrite& operator=(const WaitForScreenShotFileWrite&) = delete;

  /// True while the write runs.
  bool keepWaiting() const { return m_bWait.load(std::memory_order_acquire); }
  bool IsDone() const { return !keepWaiting(); }
  /// Meaningful once done.
  bool isError() const { return isError_; }
  const std::string& errorString() const { return errorString_; }

 private:
  /// The write's completion, on the writer thread; `file` is the write's state.
  void Complete(std::FILE* file);
  void Fail(std::string message);

  std::filesystem::path path_;
  std::vector<std::uint8_t> bytes_;
  bool isError_ = false;
  std::string errorString_;
  std::atomic<bool> m_bWait{true};
  std::thread writer_;
};

}  // namespace qv::game
