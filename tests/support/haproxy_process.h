#pragma once
// A throw-away HAProxy in front of a cluster's instances: TCP, round robin, on a free
// port, its configuration written for the test.
//
//   qv::testing::HaproxyProcess balancer({port0, port1, port2});
//   balancer.Running();   // it accepts connections
//   balancer.Port();      // where clients connect

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/redis_process.h"

namespace qv::testing {

class HaproxyProcess {
 public:
  explicit HaproxyProcess(const std::vector<std::uint16_t>& backends) : port(UnusedPort()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quivra-haproxy-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir = tmpl;
    std::ofstream config(dir + "/haproxy.cfg");
    // No health checks: the order of the servers is the order connections take,
    // and a killed instance stays in the list as it would for a few seconds in service.
    config << "global\n  maxconn 5000\n"
           << "defaults\n  mode tcp\n  timeout connect 5s\n  timeout client 1h\n  timeout server 1h\n"
           << "frontend game\n  bind 127.0.0.1:" << port << "\n  default_backend instances\n"
           << "backend instances\n  balance roundrobin\n";
    for (std::size_t i = 0; i < backends.size(); ++i)
      config << "  server s" << i << " 127.0.0.1:" << backends[i] << "\n";
    config.close();
    std::string path = dir + "/haproxy.cfg";
    pid_t parent = ::getpid();
    child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDOUT_FILENO);
      // -db: in the foreground, as the child the test waits for.
      ::execlp("haproxy", "haproxy", "-db", "-f", path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    running = WaitFor([&] { return Accepts(); });
  }
  ~HaproxyProcess() {
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  HaproxyProcess(const HaproxyProcess&) = delete;
  HaproxyProcess& operator=(const HaproxyProcess&) = delete;

  bool Running() const { return running; }
  std::uint16_t Port() const { return static_cast<std::uint16_t>(port); }

 private:
  bool Accepts() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  int port;
  std::string dir;
  pid_t child = -1;
  bool running = false;
};

}  // namespace qv::testing
