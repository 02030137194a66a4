/*
 * Opens the file on the caller's thread, then hands it to Complete, which writes, flushes and
 * closes it on the writer thread. In the web build Complete runs inside the constructor, so the
 * object is already done when the caller gets it.
 */
#include "game/platform/wait_for_screen_shot_file_write.h"

#include <cerrno>
#include <cstring>

namespace qv::game {

WaitForScreenShotFileWrite::WaitForScreenShotFileWrite(std::filesystem::path path,
                                                       std::vector<std::uint8_t> bytes)
    : path_(std::move(path)), bytes_(std::move(bytes)) {
  std::FILE* file = std::fopen(path_.c_str(), "wb");
  if (!file) {
    Fail(path_.string() + ": " + std::strerror(errno));
    return;
  }
#ifdef __EMSCRIPTEN__
  // A page has no threads; its file system is memory, so the write is quick anyway.
  Complete(file);
#else
  // Started in the body, when the members Complete uses are already built.
  writer_ = std::thread([this, file] { Complete(file); });
#endif
}

WaitForScreenShotFileWrite::~WaitForScreenShotFileWrite() {
  if (writer_.joinable()) writer_.join();
}

void WaitForScreenShotFileWrite::Fail(std::string message) {
  isError_ = true;
  errorString_ = std::move(message);
  m_bWait.store(false, std::memory_order_release);
}

void WaitForScreenShotFileWrite::Complete(std::FILE* file) {
  if (!file) return Fail(kLostState);
  bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
  // Kept at once, because fflush and fclose may overwrite errno.
  int writeErrno = errno;
  bool flushed = std::fflush(file) == 0;
  // A separate statement, so a failed write or flush still closes the file.
  bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed)
    return Fail(path_.string() + ": " + std::strerror(written ? errno : writeErrno));
  isError_ = false;
  m_bWait.store(false, std::memory_order_release);
}

}  // namespace qv::game
