/*
 * Keeps settings, each an int or a string, in memory and stores them as one JSON object on disk.
 * Open loads the file into a map; getters and setters work on that map under one mutex, and a real
 * change marks it dirty. Save, Close and a later Open write a dirty map to a temporary file, sync
 * it and rename it over the real one, so the previous file stays until the new one is complete. A
 * file that cannot be read or parsed is renamed aside and the map starts empty.
 */
#include "engine/core/prefs.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/em_asm.h>
#endif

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
#include <vector>

#include "base/json_reader.h"
#include "engine/core/log.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Value = std::variant<int, std::string>;

// The mutex guards all the other fields. Helpers ending in Locked expect the caller to hold it
// already; locking again inside them would deadlock, as std::mutex is not recursive.
struct State {
  std::mutex mutex;
  fs::path file;
  // The transparent comparator lets find take a string_view without building a std::string.
  std::map<std::string, Value, std::less<>> values;
  bool dirty = false;
  Prefs::SaveFault fault = Prefs::SaveFault::None;
  size_t maxFileBytes = Prefs::kDefaultMaxFileBytes;
  unsigned saveAttempt = 0;
};

State& S() {
  static State s;
  return s;
}

// Every save writes its own temporary file: a fixed name could be blocked for good by
// whatever happens to sit there (a directory, a file we may not replace).
constexpr std::string_view kTempInfix = ".tmp";

// Matches by prefix, whatever process id and number follow, so leftovers of earlier runs are found
// too: for "a.json", both "a.json.tmp-812-3" and "a.json.tmp" match.
bool IsTempOf(const fs::path& candidate, const fs::path& file) {
  std::string name = candidate.filename().string();
  std::string prefix = file.filename().string() + std::string(kTempInfix);
  return name.rfind(prefix, 0) == 0;
}

// Creates a fresh temporary file beside `file`; -1 (errno set) when none can be made.
int CreateTemp(State& s, fs::path& tmp) {
  for (int tries = 0; tries < 100; ++tries) {
    tmp = s.file;
    tmp += std::string(kTempInfix) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++s.saveAttempt);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a name clash is worth another try with the next number; other errors, such as a missing
    // permission, go back at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A short, bounded picture of a dropped value for the log.
std::string Preview(const json& v) {
  if (v.is_object() || v.is_array()) return std::string("an ") + v.type_name();
  // With the replace handler, dump substitutes invalid UTF-8 instead of throwing.
  std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 40) + "...";
  return text;
}

// Call it straight after the failing call, before anything else can overwrite errno.
std::string ErrnoText() { return std::strerror(errno); }

// Reads the whole file; false with `error` set when it exists but cannot be read or is
// larger than `limit`.
bool ReadAll(const fs::path& file, size_t limit, std::string& out, std::string& error) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText();
    return false;
  }
  struct stat st {};
  // Turns away an oversized regular file before reading any of it. Other kinds of file report no
  // useful size, so the check in the loop covers them.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) {
    error = std::to_string(st.st_size) + " bytes, over the limit of " + std::to_string(limit);
    ::close(fd);
    return false;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived; it is simply repeated.
      if (errno == EINTR) continue;
      error = ErrnoText();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // The file may grow while it is read.
    if (out.size() > limit) {
      error = "over the limit of " + std::to_string(limit) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may accept fewer bytes than asked, so each round continues from what is already done.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Local time to the second, year first, so that names sort by age.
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
  // rename would replace an existing target, so a second file set aside within the same second
  // gets "-2", then "-3" and so on.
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

// Leftovers of saves that never reached their rename: the file itself still holds the last
// committed state, so they are dropped.
void RemoveStaleTemps(const fs::path& file) {
  std::error_code ec;
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // Collected first and removed afterwards, so the directory does not change under the iterator.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (IsTempOf(it->path(), file)) stale.push_back(it->path());
  for (const fs::path& tmp : stale) {
    fs::remove(tmp, ec);
    if (ec)
      QV_LOG_ERROR("cannot remove unfinished settings save " << tmp << ": " << ec.message());
    else
      QV_LOG_WARN("removed unfinished settings save " << tmp);
  }
}

void LoadLocked(State& s) {
  std::error_code ec;
  RemoveStaleTemps(s.file);
  // symlink_status does not follow links: a dangling link counts as present, fails in ReadAll and
  // is set aside, rather than being taken for a first start.
  if (!fs::exists(fs::symlink_status(s.file, ec))) {
    QV_LOG_INFO("no settings file " << s.file << " yet; starting with defaults");
    return;
  }
  std::string text, error;
  if (!ReadAll(s.file, s.maxFileBytes, text, error)) {
    SetAside(s.file, error);
    return;
  }
  size_t outOfRange = 0;
  JsonReader::Options options;
  // A number read as null costs only its own key: the loop below drops it and keeps the rest.
  options.outOfRangeAsNull = true;
  options.outOfRangeCount = &outOfRange;
  std::optional<json> doc = JsonReader::Parse(text, options, error);
  text = std::string();  // the file may be large; the values are all that is kept
  if (!doc || !doc->is_object()) {
    SetAside(s.file, doc ? "not a JSON object" : "not valid JSON: " + error);
    return;
  }
  if (outOfRange > 0)
    QV_LOG_WARN(outOfRange << " number(s) in " << s.file << " are out of range; read as null");
  for (auto& [key, v] : doc->items()) {
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each
    // kind is compared in its own type: 2147483647 and -2147483648 are kept, 2147483648 is
    // dropped. A value such as 1.0 is a float and is dropped as well.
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
    // Loading does not set dirty, so a dropped key stays in the file until some change is saved;
    // that save writes only the map.
    QV_LOG_WARN("settings key '" << key << "' in " << s.file << " holds " << Preview(v)
                                 << ", neither an int nor text; dropped");
  }
  QV_LOG_INFO("loaded " << s.values.size() << " settings from " << s.file);
}

// Returns true when there is nothing to write. Every failure leaves dirty set and the map intact,
// so a later Save tries again.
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
  // A file over the limit would be set aside at the next start; the last good one stays.
  if (text.size() > s.maxFileBytes) {
    QV_LOG_ERROR("settings would take " << text.size() << " bytes, over the limit of "
                                        << s.maxFileBytes << "; not saved");
    return false;
  }

  std::error_code ec;
  fs::path dir = s.file.parent_path();
  // The error is not checked here: without the directory, CreateTemp fails and reports it.
  if (!dir.empty()) fs::create_directories(dir, ec);

  fs::path tmp;
  int fd = CreateTemp(s, tmp);
  if (fd < 0) {
    QV_LOG_ERROR("cannot write settings to " << tmp << ": " << ErrnoText());
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the real name pointing
  // at incomplete contents.
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  // Taken before close, which may overwrite errno.
  std::string error = ok ? "" : ErrnoText();
  // close can still report a delayed write error; an earlier error is kept in preference to it.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = ErrnoText();
  }
  if (!ok) {
    QV_LOG_ERROR("cannot write settings to " << tmp << ": " << error);
    fs::remove(tmp, ec);
    return false;
  }
  // Leaves the temporary file behind, as a crash at this point would; the next Open of the same
  // file removes it.
  if (s.fault == Prefs::SaveFault::AfterTempWrite) {
    QV_LOG_WARN("settings save stopped before the rename (injected fault)");
    return false;
  }
  // Both names are in one directory, so the rename replaces the file in one step and a reader sees
  // either the old or the new contents.
  if (::rename(tmp.c_str(), s.file.c_str()) != 0) {
    QV_LOG_ERROR("cannot replace settings file " << s.file << ": " << ErrnoText());
    fs::remove(tmp, ec);
    return false;
  }
  // The rename is durable only once the directory entry itself reaches the disk.
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new file is already in place, so a failure here does not fail the save.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  s.dirty = false;
#ifdef __EMSCRIPTEN__
  // The page keeps the data folder in browser storage; the new file reaches it here.
  EM_ASM({ if (Module.persistData) Module.persistData(); });
#endif
  return true;
}

}  // namespace

void Prefs::Open(const fs::path& file) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // Pending changes go to the old path, so this must come before the map and the path are
  // replaced. The check skips the warning about an unopened store; values set before the first
  // Open are discarded below.
  if (!s.file.empty()) SaveLocked(s);
  s.values.clear();
  s.dirty = false;
  s.file = file;
  LoadLocked(s);
}

void Prefs::Close() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // The map is emptied whatever this returns, so call Save first when the outcome matters.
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
  // There is no conversion: a key holding text, even "5", yields the default.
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
    // An unchanged value leaves dirty alone, which spares the next save a disk write. A value of
    // the other type is replaced.
    if (old && *old == value) return;
    it->second = value;
  }
  s.dirty = true;
}

// Returns a copy made under the lock, so later changes to the map cannot affect it.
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

// True for either type, so GetInt may still return its default for a key reported here.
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

// The file keeps its contents until the next save, which then writes an empty object.
void Prefs::DeleteAll() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.values.empty()) return;
  s.values.clear();
  s.dirty = true;
}

// The lock is held through the disk sync, so other threads' getters and setters wait meanwhile.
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

// Applies to loading and saving alike; to affect a load it must be set before Open.
void Prefs::SetMaxFileBytes(size_t bytes) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.maxFileBytes = bytes;
}

size_t Prefs::MaxFileBytes() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.maxFileBytes;
}

// The fault stays in force for every save until it is set back to None.
void Prefs::SetSaveFaultForTesting(SaveFault fault) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.fault = fault;
}

}  // namespace qv
