/*
 * Works out the user's data and configuration directories from an override, environment variables
 * and the home directory, and creates them on request. The override and the application name sit
 * behind one mutex; each lookup copies them under the lock and does its environment and file work
 * after releasing it. Directories are not cached, so a changed setting shows in the next call.
 */
#include "engine/core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/log.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct State {
  std::mutex mutex;
  std::optional<fs::path> dataOverride;
  std::string appName = "quivra";
};

State& S() {
  static State s;
  return s;
}

fs::path HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // A service environment may run without HOME; the password database still knows.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no size to suggest, hence the fixed fallback.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // A zero return with a null result means the user has no entry. The returned path copies the
  // text before buf is freed.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      *result->pw_dir)
    return result->pw_dir;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  QV_LOG_WARN("no home directory; using " << cwd);
  return cwd;
}

// The XDG rule: the variable counts only when it holds an absolute path.
fs::path XdgBase(const char* var, const char* fallbackUnderHome) {
  if (const char* v = std::getenv(var); v && *v) {
    fs::path p(v);
    if (p.is_absolute()) return p;
  }
  return HomeDir() / fallbackUnderHome;
}

fs::path Finish(fs::path dir, bool create) {
  if (create) Paths::CreateDirectory(dir);
  return dir;
}

}  // namespace

fs::path Paths::DataDir(bool create) {
  std::optional<fs::path> over;
  std::string app;
  {
    std::lock_guard lock(S().mutex);
    over = S().dataOverride;
    app = S().appName;
  }
  // The override is used as given, without the application name appended.
  if (over) return Finish(*over, create);
  return Finish(XdgBase("XDG_DATA_HOME", ".local/share") / app, create);
}

fs::path Paths::ConfigDir(bool create) {
  std::string app;
  {
    std::lock_guard lock(S().mutex);
    app = S().appName;
  }
  return Finish(XdgBase("XDG_CONFIG_HOME", ".config") / app, create);
}

void Paths::SetDataDirOverride(std::optional<fs::path> dir) {
  std::lock_guard lock(S().mutex);
  S().dataOverride = std::move(dir);
}

void Paths::SetAppName(std::string_view name) {
  std::lock_guard lock(S().mutex);
  S().appName = std::string(name);
}

bool Paths::CreateDirectory(const fs::path& dir) {
  std::error_code ec;
  // The return value is also false for a directory that already exists, so ec and the check below
  // decide instead.
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    QV_LOG_ERROR("cannot create directory " << dir << ": "
                                            << (ec ? ec.message() : "not a directory"));
    return false;
  }
  return true;
}

}  // namespace qv
