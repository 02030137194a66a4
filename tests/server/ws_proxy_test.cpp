// The deployment the server README shows: Debian's nginx in front of the web
// port, passing the game's WebSocket upgrade and the web build through.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/server/ws_test_support.h"

namespace qv::server::test {
namespace {

// Runs a real nginx as a child process in front of the game server and plays a duel through it.
// The proxy's configuration is assembled from fixed text plus the location blocks cut out of the
// README, so a documented example that stops working fails the test. The server has to be started
// first, because nginx needs its HTTP port as upstream. One player then connects through nginx and
// the other directly to the server.
constexpr const char* kNginx = "/usr/sbin/nginx";

// Binds with the port left at zero, so the kernel picks an unused one, and reads the choice back
// with getsockname. The socket is closed again so that nginx can listen on that number.
std::uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

/// nginx in the foreground on a port of its own, proxying to `upstream`, with
/// the location blocks the README documents.
class Nginx {
 public:
  Nginx(const std::string& dir, std::uint16_t upstream) : dir(dir) {
    port = FreePort();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the child can read it.
    std::ofstream(dir + "/nginx.conf") << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                                       << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log info;\n"
                                       << "events { worker_connections 256; }\nhttp {\n  access_log off;\n"
                                       << "  client_body_temp_path " << dir << "/body;\n  proxy_temp_path " << dir
                                       << "/proxy;\n  fastcgi_temp_path " << dir << "/fcgi;\n  uwsgi_temp_path "
                                       << dir << "/uwsgi;\n  scgi_temp_path " << dir << "/scgi;\n"
                                       << "  upstream quivra { server 127.0.0.1:" << upstream << "; }\n"
                                       << "  server {\n    listen 127.0.0.1:" << port << ";\n"
                                       << ReadSection() << "  }\n}\n";
    pid = ::fork();
    // If exec fails, the child leaves through _exit, which skips the exit handlers and stream
    // flushing it inherited from the test process.
    if (pid == 0) {
      ::execl(kNginx, kNginx, "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), "-e",
              (dir + "/error.log").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up once it answers.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // On a time-out `up` stays false and the constructor still returns, so the caller has to check
    // it.
    while (std::chrono::steady_clock::now() < deadline && !up) {
      LineClient probe(port);
      up = probe.Connected();
      if (!up) std::this_thread::sleep_for(50ms);
    }
  }
  ~Nginx() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
    // signal.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }

  /// The location blocks between the README's "nginx-locations" markers.
  static std::string ReadSection() {
    std::ifstream in(QV_SOURCE_DIR "/server/README.md");
    std::string line, section;
    bool inside = false;
    // The end marker is tested before appending and the begin marker after it, so neither marker
    // line lands in the section. An unreadable file or a missing begin marker gives an empty
    // string.
    while (std::getline(in, line)) {
      if (line.find("# nginx-locations end") != std::string::npos) break;
      if (inside) section += line + "\n";
      if (line.find("# nginx-locations begin") != std::string::npos) inside = true;
    }
    return section;
  }

  std::string dir;
  std::uint16_t port = 0;
  pid_t pid = -1;
  bool up = false;
};

class ProxyTest : public TcpServerTest {
 protected:
  // Starts nothing, so the test can skip first and later start the server with its own web root.
  void SetUp() override {}
};

TEST_F(ProxyTest, AWebSocketDuelAndThePlayPageGoThroughNginx) {
  if (::access(kNginx, X_OK) != 0) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "nginx is missing";
    GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";
  }
  ASSERT_FALSE(Nginx::ReadSection().empty()) << "the README's nginx example is missing";
  // mkdtemp overwrites the XXXXXX in place, so from then on `tmpl` holds the real directory name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "quivra-proxy-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(tmpl.data()));
  std::filesystem::create_directories(tmpl + "/play");
  std::ofstream(tmpl + "/play/index.html") << "<!DOCTYPE html><title>Quivra</title>";
  StartServer({{"roundSeconds", 30}}, {}, {}, {{"http", {{"webRoot", tmpl + "/play"}}}});
  {
    // The inner scope stops nginx, and waits for it, before its directory is removed below.
    Nginx nginx(tmpl, server->httpPort());
    ASSERT_TRUE(nginx.up) << "nginx did not start";
    // A page served by the proxy's origin opens the game there.
    const std::string origin = "http://127.0.0.1:" + std::to_string(nginx.port);
    auto browser = std::make_unique<WsClient>(nginx.port, origin);
    ASSERT_EQ(browser->HandshakeStatus(), 101u);
    ASSERT_FALSE(browser->Login().uid.empty());
    // The browser is side a, so its aim crosses nginx and reaches b over plain TCP.
    Duel duel = MatchTwo(std::move(browser), LoggedIn());
    ASSERT_TRUE(duel.Ready());
    duel.Aim(*duel.a, 0.5, 30.0);
    auto aim = duel.b->ReadSkippingTimers();
    ASSERT_TRUE(aim);
    EXPECT_EQ(pr::Encode(*aim), R"({"msgId":6,"state":1,"aimingRate":0.5,"aimingAngle":30.0})");
    // Another site's page is still refused through the proxy.
    WsClient foreign(nginx.port, "https://evil.example");
    EXPECT_EQ(foreign.HandshakeStatus(), 403u);
    // The web build comes through too.
    LineClient page(nginx.port);
    page.SendRaw("GET /play/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(page.ReadLine(), "HTTP/1.1 200 OK\r");
  }
  std::error_code ignored;
  std::filesystem::remove_all(tmpl, ignored);
}

}  // namespace
}  // namespace qv::server::test
