#include "engine/core/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <variant>

#include "engine/core/log.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Value = std::variant<int, std::string>;

struct State {
  std::mutex mutex;
  fs::path file;
  std::map<std::string, Value, std::less<>> values;
  bool dirty = false;
  Prefs::SaveFault fault = Prefs::SaveFault::None;
};

State& S() {
  static State s;
  return s;
}

fs::path TempPath(const fs::path& file) {
  fs::path tmp = file;
  tmp += ".tmp";
  return tmp;
}

std::string ErrnoText() { return std::strerror(errno); }

// Reads the whole file; false with `error` set when it exists but cannot be read.
bool ReadAll(const fs::path& file, std::string& out, std::string& error) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText();
    return false;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = ErrnoText();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string TimeStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Keeps the unreadable file for a human to look at instead of overwriting it at the next save.
void SetAside(const fs::path& file, const std::string& why) {
  fs::path aside = file;
  aside += ".corrupt-" + TimeStamp();
  std::error_code ec;
  for (int n = 2; fs::exists(aside, ec) && n < 100; ++n) {
    aside = file;
    aside += ".corrupt-" + TimeStamp() + "-" + std::to_string(n);
  }
  fs::rename(file, aside, ec);
  if (ec) {
    QV_LOG_ERROR("settings file " << file << " is unusable (" << why
                                  << ") and could not be set aside: " << ec.message()
                                  << "; starting with defaults");
  } else {
    QV_LOG_ERROR("settings file " << file << " is unusable (" << why << "); moved to " << aside
                                  << ", starting with defaults");
  }
}

void LoadLocked(State& s) {
  std::error_code ec;
  fs::path tmp = TempPath(s.file);
  // A temporary file only survives a save that never reached its rename: the file itself
  // still holds the last committed state, so the leftover is dropped.
  if (fs::exists(fs::symlink_status(tmp, ec))) {
    fs::remove(tmp, ec);
    QV_LOG_WARN("removed unfinished settings save " << tmp);
  }
  if (!fs::exists(fs::symlink_status(s.file, ec))) {
    QV_LOG_INFO("no settings file " << s.file << " yet; starting with defaults");
    return;
  }
  std::string text, error;
  if (!ReadAll(s.file, text, error)) {
    SetAside(s.file, error);
    return;
  }
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    SetAside(s.file, doc.is_discarded() ? "not valid JSON" : "not a JSON object");
    return;
  }
  for (auto& [key, v] : doc.items()) {
    if (v.is_number_integer()) {
      // Unsigned numbers above the int range are out of range too.
      bool fits = v.is_number_unsigned()
                      ? v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                      : v.get<int64_t>() >= std::numeric_limits<int>::min() &&
                            v.get<int64_t>() <= std::numeric_limits<int>::max();
      if (fits) {
        s.values.emplace(key, static_cast<int>(v.get<int64_t>()));
        continue;
      }
    } else if (v.is_string()) {
      s.values.emplace(key, v.get<std::string>());
      continue;
    }
    QV_LOG_WARN("settings key '" << key << "' in " << s.file << " holds " << v.dump()
                                 << ", neither an int nor text; dropped");
  }
  QV_LOG_INFO("loaded " << s.values.size() << " settings from " << s.file);
}

bool SaveLocked(State& s) {
  if (!s.dirty) return true;
  if (s.file.empty()) {
    QV_LOG_WARN("settings store not opened; changes kept in memory only");
    return false;
  }
  json doc = json::object();
  for (const auto& [key, v] : s.values) {
    if (const int* i = std::get_if<int>(&v))
      doc[key] = *i;
    else
      doc[key] = std::get<std::string>(v);
  }
  // Invalid UTF-8 set by a caller is written as U+FFFD rather than failing the whole save.
  std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

  std::error_code ec;
  fs::path dir = s.file.parent_path();
  if (!dir.empty()) fs::create_directories(dir, ec);

  fs::path tmp = TempPath(s.file);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    QV_LOG_ERROR("cannot write settings to " << tmp << ": " << ErrnoText());
    return false;
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  std::string error = ok ? "" : ErrnoText();
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = ErrnoText();
  }
  if (!ok) {
    QV_LOG_ERROR("cannot write settings to " << tmp << ": " << error);
    fs::remove(tmp, ec);
    return false;
  }
  if (s.fault == Prefs::SaveFault::AfterTempWrite) {
    QV_LOG_WARN("settings save stopped before the rename (injected fault)");
    return false;
  }
  if (::rename(tmp.c_str(), s.file.c_str()) != 0) {
    QV_LOG_ERROR("cannot replace settings file " << s.file << ": " << ErrnoText());
    fs::remove(tmp, ec);
    return false;
  }
  // The rename is durable only once the directory entry itself reaches the disk.
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  s.dirty = false;
  return true;
}

}  // namespace

void Prefs::Open(const fs::path& file) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.file.empty()) SaveLocked(s);
  s.values.clear();
  s.dirty = false;
  s.file = file;
  LoadLocked(s);
}

void Prefs::Close() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  SaveLocked(s);
  s.values.clear();
  s.dirty = false;
  s.file.clear();
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) return defaultValue;
  const int* i = std::get_if<int>(&it->second);
  return i ? *i : defaultValue;
}

void Prefs::SetInt(std::string_view key, int value) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) {
    s.values.emplace(std::string(key), value);
  } else {
    const int* old = std::get_if<int>(&it->second);
    if (old && *old == value) return;
    it->second = value;
  }
  s.dirty = true;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) return std::string(defaultValue);
  const std::string* t = std::get_if<std::string>(&it->second);
  return t ? *t : std::string(defaultValue);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) {
    s.values.emplace(std::string(key), std::string(value));
  } else {
    const std::string* old = std::get_if<std::string>(&it->second);
    if (old && *old == value) return;
    it->second = std::string(value);
  }
  s.dirty = true;
}

bool Prefs::HasKey(std::string_view key) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.values.find(key) != s.values.end();
}

void Prefs::DeleteKey(std::string_view key) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) return;
  s.values.erase(it);
  s.dirty = true;
}

void Prefs::DeleteAll() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.values.empty()) return;
  s.values.clear();
  s.dirty = true;
}

bool Prefs::Save() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return SaveLocked(s);
}

fs::path Prefs::File() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.file;
}

void Prefs::SetSaveFaultForTesting(SaveFault fault) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.fault = fault;
}

}  // namespace qv
