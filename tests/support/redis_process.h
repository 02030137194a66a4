#pragma once
// A throw-away redis-server for the cluster tests and benches, on a free port,
// without persistence, and a small client to look at what the instances keep there.
//
//   qv::testing::RedisProcess redis;          // started; Running() says whether it answers
//   redis.Command({"GET", "key"});            // one command over a fresh connection
//   redis.Stop(); redis.Start();              // a crash and a restart on the same port

#include <hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qv::testing {

/// Waits for `done` with a generous deadline, polling.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

/// A port nobody listens on just now (redis-server takes no port 0).
inline int UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class RedisProcess {
 public:
  explicit RedisProcess(std::string password = {})
      : password(std::move(password)), port(UnusedPort()) {
    Start();
  }
  ~RedisProcess() { Stop(); }
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  int Port() const { return port; }
  std::string Uri() const { return "redis://127.0.0.1:" + std::to_string(port); }
  bool Running() const { return child > 0; }

  /// Starts it (again, on the same port) and waits until it answers.
  bool Start() {
    if (child > 0) return true;
    std::vector<std::string> args = {
        "redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
        "--appendonly", "no",     "--loglevel",         "warning"};
    if (!password.empty()) args.insert(args.end(), {"--requirepass", password});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = ::getpid();
    child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      // Its start banner would bury the test's own output.
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
      }
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    return WaitFor([&] { return Command({"PING"}) == "PONG"; });
  }

  /// Kills it at once, as a crash would.
  void Stop() {
    if (child <= 0) return;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    child = -1;
  }

  /// One command over a fresh connection: its string, integer or status reply as text,
  /// the elements of an array joined by "\n"; "" for nil or when Redis cannot be reached.
  std::string Command(const std::vector<std::string>& words) const {
    timeval timeout{1, 0};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port, timeout);
    if (!c || c->err) {
      if (c) redisFree(c);
      return {};
    }
    auto run = [&](const std::vector<std::string>& w) {
      std::vector<const char*> argv;
      std::vector<size_t> lens;
      for (const auto& s : w) {
        argv.push_back(s.data());
        lens.push_back(s.size());
      }
      return static_cast<redisReply*>(
          redisCommandArgv(c, static_cast<int>(w.size()), argv.data(), lens.data()));
    };
    if (!password.empty()) {
      if (auto* r = run({"AUTH", password})) freeReplyObject(r);
    }
    std::string out;
    if (auto* r = run(words)) {
      if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)
        out.assign(r->str, r->len);
      if (r->type == REDIS_REPLY_INTEGER) out = std::to_string(r->integer);
      if (r->type == REDIS_REPLY_ARRAY) {
        for (size_t i = 0; i < r->elements; ++i) {
          if (i) out += "\n";
          out.append(r->element[i]->str, r->element[i]->len);
        }
      }
      freeReplyObject(r);
    }
    redisFree(c);
    return out;
  }

 private:
  std::string password;
  int port;
  pid_t child = -1;
};

}  // namespace qv::testing
