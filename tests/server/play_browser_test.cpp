// Debian's Chromium loads /play/ from the real server: the page's own script
// runs and compiles WebAssembly under the server's Content-Security-Policy,
// an inline script and eval do not, and the page reaches the game service
// through the WebSocket gateway on its own origin.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/server/ws_test_support.h"

namespace qv::server::test {
namespace {

// A fixed path, because execv does not search the PATH; the test checks the same path before it
// starts.
constexpr const char* kChromium = "/usr/bin/chromium";

// If the policy let the inline script run, it would leave a mark on the out element. It stands
// before probe.js, which looks for that mark and reports inline-ran when it finds it.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body><pre id="out"></pre>
<script>document.getElementById("out").dataset.inline = "ran";</script>
<script src="probe.js"></script></body></html>
)";

// Writes what it could do into #out, one word a step.
constexpr const char* kProbe = R"(const out = document.getElementById("out");
const seen = [];
function note(word) { seen.push(word); seen.sort(); out.textContent = seen.join(" "); }
note("script");
if (out.dataset.inline) note("inline-ran");
try { eval("1"); note("eval-ran"); } catch (e) { note("eval-refused"); }
fetch("empty.wasm").then(r => r.arrayBuffer()).then(b => WebAssembly.compile(b))
  .then(() => note("wasm"), () => note("wasm-refused"));
const ws = new WebSocket("ws://" + location.host + "/game-ws");
ws.onopen = () => ws.send(JSON.stringify({msgId: 1}));
ws.onmessage = (e) => { note("reply-" + JSON.parse(e.data).msgId); ws.close(); };
ws.onerror = () => note("ws-error");
)";

/// One headless Chromium with a fresh profile, its DevTools on a port it picks.
class Chromium {
 public:
  // The profile sits inside the test's own directory, so no earlier run's state is picked up and
  // it is removed together with that directory.
  Chromium(const std::string& dir, const std::string& url) : profile(dir + "/profile") {
    pid = ::fork();
    if (pid == 0) {
      // Port 0 lets Chromium choose a free DevTools port, which it then writes into its profile
      // for DevToolsPort to read.
      std::vector<std::string> args = {kChromium,
                                       "--headless",
                                       "--no-first-run",
                                       "--disable-background-networking",
                                       "--disable-component-update",
                                       "--disable-sync",
                                       "--disable-quic",
                                       "--user-data-dir=" + profile,
                                       "--remote-debugging-port=0",
                                       url};
      // Chromium refuses to run as root with its sandbox on. The flag goes in at index 1, right
      // behind the program name.
      if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
      // execv wants an array of char pointers ending in null. They point into the strings of args,
      // which must not change from here on.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execv(kChromium, argv.data());
      ::_exit(127);
    }
  }
  ~Chromium() {
    // The check matters when fork failed: pid is then -1, and kill with -1 would signal every
    // process this user may signal.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      // Waiting for the exit reaps the child, so the browser process has ended before the test
      // deletes its directory.
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }

  /// The DevTools port, once Chromium has written it.
  std::uint16_t DevToolsPort(std::chrono::milliseconds timeout = 30s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(profile + "/DevToolsActivePort");
      int port = 0;
      // The first line of the file is the port. While the file is missing or still empty the read
      // fails and the loop tries again.
      if (in >> port && port > 0) return static_cast<std::uint16_t>(port);
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }

  std::string profile;
  pid_t pid = -1;
};

/// The DevTools WebSocket path of the page showing `url`.
std::string PageTarget(std::uint16_t devtools, const std::string& url) {
  LineClient http(devtools);
  // Connection: close makes the server end the stream after its answer, which ends the reading
  // loop below without waiting for its timeout.
  http.SendRaw("GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  std::string reply;
  while (auto line = http.ReadLine(5s)) reply += *line + "\n";
  // The blank line ends the headers, and the JSON begins four characters later.
  auto body = reply.find("\r\n\r\n");
  if (body == std::string::npos) return {};
  auto list = Json::parse(reply.substr(body + 4), nullptr, false);
  if (!list.is_array()) return {};
  for (const auto& target : list)
    if (target.value("type", "") == "page" && target.value("url", "") == url) {
      std::string ws = target.value("webSocketDebuggerUrl", "");
      auto path = ws.find('/', ws.find("//") + 2);
      return path == std::string::npos ? std::string() : ws.substr(path);
    }
  return {};
}

using PlayBrowserTest = TcpServerTest;

// Serves a small page, lets a real browser load it, and reads through DevTools what the page's
// script managed to do.
TEST_F(PlayBrowserTest, ThePageRunsUnderItsPolicyAndReachesTheGameOnItsOrigin) {
  if (::access(kChromium, X_OK) != 0) {
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "chromium is missing";
    GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "quivra-browser-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so tmpl holds the real directory name from here on.
  ASSERT_TRUE(::mkdtemp(tmpl.data()));
  std::filesystem::create_directories(tmpl + "/play");
  std::ofstream(tmpl + "/play/index.html") << kPage;
  std::ofstream(tmpl + "/play/probe.js") << kProbe;
  // The smallest valid module: the four magic bytes and version 1. The length is given because the
  // first byte is NUL, which would otherwise end the string at once.
  std::ofstream(tmpl + "/play/empty.wasm", std::ios::binary) << std::string("\0asm\1\0\0\0", 8);
  StartServer({}, {}, {}, {{"http", {{"webRoot", tmpl + "/play"}}}});
  // PageTarget compares the whole URL, so the trailing slash has to match what the browser
  // reports.
  const std::string url = "http://127.0.0.1:" + std::to_string(server->httpPort()) + "/play/";
  // Declared outside the block so that it outlives the browser, whose destructor runs at the
  // closing brace, before the directory is removed.
  std::string seen;
  {
    Chromium browser(tmpl, url);
    std::uint16_t devtools = browser.DevToolsPort();
    ASSERT_NE(devtools, 0) << "chromium did not start";
    std::string target;
    // DevTools can be up before the page is listed, so the lookup is repeated for up to 20
    // seconds.
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         target.empty() && std::chrono::steady_clock::now() < deadline;)
      if ((target = PageTarget(devtools, url)).empty()) std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(target.empty()) << "no page for " << url;
    WsClient tools(devtools, {}, nullptr, target);
    ASSERT_TRUE(tools.Connected());
    // Asked until every step has reported (or the deadline passes).
    for (int id = 1; id < 200 && std::count(seen.begin(), seen.end(), ' ') < 3; ++id) {
      tools.SendText(Json{{"id", id},
                          {"method", "Runtime.evaluate"},
                          {"params", {{"expression", "document.getElementById('out').textContent"},
                                      {"returnByValue", true}}}}
                         .dump());
      // Frames that are not the answer to this question are skipped by comparing the id, which
      // changes with each question.
      while (auto frame = tools.ReadLine(5s)) {
        auto reply = Json::parse(*frame, nullptr, false);
        if (reply.is_object() && reply.value("id", 0) == id) {
          seen = reply["result"]["result"].value("value", "");
          break;
        }
      }
      if (std::count(seen.begin(), seen.end(), ' ') < 3) std::this_thread::sleep_for(100ms);
    }
  }
  // The probe sorts its words, so the order in which its asynchronous steps finish does not
  // matter. The exact match also proves that inline-ran, eval-ran, wasm-refused and ws-error were
  // not reported.
  EXPECT_EQ(seen, "eval-refused reply-1 script wasm");
  std::error_code ignored;
  // The overload with an error code does not throw when a file cannot be removed, so cleaning up
  // cannot fail the test.
  std::filesystem::remove_all(tmpl, ignored);
}

}  // namespace
}  // namespace qv::server::test
