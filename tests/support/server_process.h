#pragma once
// Starts a real quivra-server for a test and stops it again (POSIX, header only).
//
//   qv::testing::ServerProcess server(QV_BINARY_DIR "/quivra-server", {"--config", path});
//   ASSERT_TRUE(server.Started()) << server.Error();
//   Connect("127.0.0.1", server.tcpPort());
//
// The server runs with --tcp-port 0 --http-port 0 --db sqlite:<dir>/quivra.db, where
// <dir> is a fresh temporary folder (removed afterwards) unless Options::dataDir
// names one to reuse, as a restart test does. Its standard error goes to
// <dir>/server.log. The start line is awaited with a generous deadline; the
// destructor sends SIGINT and waits for the exit (SIGKILL after a deadline).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv::testing {

class ServerProcess {
 public:
  struct Options {
    std::string binary;
    std::vector<std::string> extraArgs;
    /// Folder for the database and the log; empty: a fresh temporary one, removed at the end.
    std::string dataDir;
    std::chrono::milliseconds startDeadline{30000};
    std::chrono::milliseconds stopDeadline{15000};
    /// Soft and hard descriptor limits to start the server under; 0: the test's own.
    rlim_t softDescriptors = 0, hardDescriptors = 0;
  };

  explicit ServerProcess(Options options) : options(std::move(options)) { Launch(); }
  ServerProcess(std::string binary, std::vector<std::string> extraArgs = {})
      : ServerProcess(Options{std::move(binary), std::move(extraArgs), {}, std::chrono::milliseconds(30000),
                              std::chrono::milliseconds(15000)}) {}
  ~ServerProcess() {
    Stop();
    if (outFd >= 0) ::close(outFd);
    if (ownsDir && !dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  /// True once the start line has been read.
  bool Started() const { return started; }
  /// Why it did not start (with the server's log), when it did not.
  const std::string& Error() const { return error; }
  std::uint16_t tcpPort() const { return tcp; }
  std::uint16_t httpPort() const { return http; }
  std::uint16_t adminPort() const { return admin; }
  const std::string& startLine() const { return line; }
  const std::string& dataDir() const { return dir; }
  std::string dbPath() const { return dir + "/quivra.db"; }
  std::string logPath() const { return dir + "/server.log"; }
  pid_t pid() const { return child; }

  /// Everything the server has written to standard error so far.
  std::string LogText() const {
    std::ifstream in(logPath(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  /// SIGINT (the server stops at once), then waits (SIGKILL after the deadline).
  /// True when the server exited on its own with status 0. Later calls return
  /// the first answer.
  bool Stop() { return Signal(SIGINT); }
  /// SIGTERM: the server drains, letting running duels finish, then exits.
  bool Terminate() { return Signal(SIGTERM); }
  /// Waits for an exit already under way, as Stop does, sending nothing.
  bool WaitExit() { return Signal(0); }

  /// Sends `signal`, then waits as Stop does.
  bool Signal(int signal) {
    if (child <= 0) return cleanExit;
    if (signal != 0) ::kill(child, signal);
    auto deadline = std::chrono::steady_clock::now() + options.stopDeadline;
    int status = 0;
    while (true) {
      pid_t r = ::waitpid(child, &status, WNOHANG);
      if (r == child) break;
      if (r < 0) {
        status = -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cleanExit = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child = -1;
    return cleanExit;
  }

 private:
  void Launch() {
    if (options.dataDir.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "quivra-server-test-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) {
        error = "mkdtemp failed";
        return;
      }
      dir = tmpl;
      ownsDir = true;
    } else {
      dir = options.dataDir;
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
    }
    std::vector<std::string> args = {options.binary, "--tcp-port", "0", "--http-port", "0", "--admin-port", "0",
                                     "--db", "sqlite:" + dbPath()};
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string log = logPath();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error = "pipe failed";
      return;
    }
    pid_t parent = ::getpid();
    child = ::fork();
    if (child < 0) {
      error = "fork failed";
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    if (child == 0) {
      // The server must not outlive a test that crashes.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      if (options.hardDescriptors) {
        rlimit limit{options.softDescriptors, options.hardDescriptors};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
      }
      ::dup2(fds[1], STDOUT_FILENO);
      int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    outFd = fds[0];
    ReadStartLine();
  }

  void ReadStartLine() {
    auto deadline = std::chrono::steady_clock::now() + options.startDeadline;
    std::string buffer;
    while (buffer.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Failed("no start line in time");
      pollfd p{outFd, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char chunk[512];
      ssize_t n = ::read(outFd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed("the server exited before its start line");
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    line = buffer.substr(0, buffer.find('\n'));
    const std::string prefix = "quivra-server listening ";
    if (line.rfind(prefix, 0) != 0) return Failed("unexpected start line: " + line);
    tcp = static_cast<std::uint16_t>(Field("tcp="));
    http = static_cast<std::uint16_t>(Field("http="));
    admin = static_cast<std::uint16_t>(Field("admin="));
    if (tcp == 0) return Failed("no tcp port in the start line: " + line);
    started = true;
  }

  long Field(const std::string& key) const {
    auto at = line.find(" " + key);
    if (at == std::string::npos) return 0;
    return std::strtol(line.c_str() + at + 1 + key.size(), nullptr, 10);
  }

  void Failed(const std::string& why) {
    error = why + "\n--- server log ---\n" + LogText();
    Stop();
  }

  Options options;
  std::string dir;
  bool ownsDir = false;
  pid_t child = -1;
  int outFd = -1;
  bool started = false;
  bool cleanExit = false;
  std::string error;
  std::string line;
  std::uint16_t tcp = 0;
  std::uint16_t http = 0;
  std::uint16_t admin = 0;
};

}  // namespace qv::testing
