// The admin listener of a real server: its figures move as a scripted duel and
// HTTP requests run, Prometheus' own tools accept them, and /ready tells a load
// balancer whether to send players.

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "tests/server/http_test_support.h"
#include "tests/server/ops_support.h"
#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using WebClient = qv::server::testing::Client;
namespace http = boost::beast::http;

// Each test gets a running server from the base class and reads its figures the way Prometheus
// would, over HTTP from the admin port.
class MetricsTest : public TcpServerTest {
 protected:
  std::string Scrape() {
    auto reply = WebClient(server->adminPort()).Get("/metrics");
    EXPECT_EQ(reply.status, 200);
    // Version 0.0.4 names Prometheus' text format, which ParseExposition reads.
    EXPECT_NE(reply.headers[http::field::content_type].find("text/plain; version=0.0.4"),
              std::string::npos);
    return reply.body;
  }

  /// One duel won by a, with a few aims relayed on the way.
  void PlayOneDuel() {
    // The duel is local to this helper, so both players' clients are gone once it returns. The
    // open connections counted later rely on that.
    Duel duel = MatchTwo(LoggedIn(), LoggedIn());
    ASSERT_TRUE(duel.Ready());
    for (int i = 0; i < 3; ++i) duel.Aim(*duel.a, 0.5, 10.0 * i);
    // Waits until b has received all three aims, so their relays have happened before the duel
    // goes on.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::Aiming));
    ASSERT_TRUE(duel.Shoot(*duel.a));  // a win counts only with a shot
    // Each side reports its own result and waits for the answer, a first and then b, so the duel
    // is settled by the time the helper returns.
    duel.a->Send(pr::PkEndRequest{duel.a->Uid(), pr::kPkWon});
    ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
    duel.b->Send(pr::PkEndRequest{duel.b->Uid(), pr::kPkLost});
    ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::PkEnd));
  }
};

TEST_F(MetricsTest, FiguresFollowADuelAndHttpRequests) {
  auto before = ParseExposition(Scrape());
  // Value gives -1 for a series that is not there, so expecting 0 also proves that the series is
  // exported before anything has happened.
  EXPECT_EQ(Value(before, "quivra_matches_made_total"), 0);
  EXPECT_EQ(Value(before, "quivra_duels_running"), 0);
  EXPECT_EQ(Value(before, "quivra_connections_open", {{"transport", "tcp"}}), 0);

  PlayOneDuel();
  // A failed ASSERT inside PlayOneDuel only leaves that helper, so the test has to stop itself
  // here.
  ASSERT_FALSE(HasFatalFailure());
  // A third player, who asks for a match and finds no opponent, so one player is still waiting at
  // the second scrape.
  auto waiting = LoggedIn();
  waiting->Send(Request(waiting->Uid()));
  // Past the login above, the request is queued once this probe is answered.
  waiting->Send(pr::LoginRequest{waiting->Uid()});
  ASSERT_TRUE(waiting->ReadUntil(pr::MsgId::Login));
  // Two bad lines, one with an unknown message id and one that is not JSON. The login after them
  // serves as a probe: once it is answered, both lines have been read and counted, and the
  // connection has survived them.
  waiting->Send(pr::Json{{"msgId", 99}, {"uid", waiting->Uid()}});
  waiting->SendRaw("not json\n");
  waiting->Send(pr::LoginRequest{waiting->Uid()});
  ASSERT_TRUE(waiting->ReadUntil(pr::MsgId::Login));

  WebClient web(server->httpPort());
  EXPECT_EQ(web.Get("/game-api/health").status, 200);
  EXPECT_EQ(web.Get("/game-api/api/rank/score/0/10").status, 200);
  EXPECT_EQ(web.Get("/game-api/no-such-route").status, 404);

  auto after = ParseExposition(Scrape());
  // Three players logged in: the two duellists and the waiting one. The extra login requests sent
  // as probes must not raise the figure.
  EXPECT_EQ(Value(after, "quivra_logins_total"), 3);
  EXPECT_EQ(Value(after, "quivra_identities_created_total"), 3);
  EXPECT_EQ(Value(after, "quivra_matches_made_total"), 1);
  EXPECT_EQ(Value(after, "quivra_duels_running"), 0);
  EXPECT_EQ(Value(after, "quivra_duels_ended_total", {{"reason", "decided"}}), 1);
  // Both players reported the end of the duel, yet it counts as one result.
  EXPECT_EQ(Value(after, "quivra_results_counted_total"), 1);
  EXPECT_EQ(Value(after, "quivra_players_waiting"), 1);
  EXPECT_EQ(Value(after, "quivra_connections_open", {{"transport", "tcp"}}),
            1);  // the waiting player
  EXPECT_EQ(Value(after, "quivra_lines_dropped_total", {{"reason", "unknown_message"}}), 1);
  EXPECT_EQ(Value(after, "quivra_lines_dropped_total", {{"reason", "unparsable"}}), 1);
  // The three aims and the shot, each timed from its read to its relay's write.
  EXPECT_EQ(Value(after, "quivra_relay_latency_seconds_count"), 4);
  EXPECT_GT(Value(after, "quivra_relay_latency_seconds_sum"), 0);
  // Histogram buckets are cumulative, so the +Inf bucket must equal the count of four above.
  EXPECT_EQ(Value(after, "quivra_relay_latency_seconds_bucket", {{"le", "+Inf"}}), 4);
  EXPECT_EQ(Value(after, "quivra_http_requests_total", {{"route", "health"}, {"status", "200"}}), 1);
  // No route is named, so this sums the 404s of all routes.
  EXPECT_EQ(Value(after, "quivra_http_requests_total", {{"status", "404"}}), 1);
  EXPECT_EQ(Value(after, "quivra_http_request_duration_seconds_count", {{"route", "rank/score"}}),
            1);
  // A lower bound only, since the test fixes how many duels were recorded but not how many storage
  // jobs that took.
  EXPECT_GE(Value(after, "quivra_storage_job_duration_seconds_count", {{"kind", "record_duel"}}),
            1);
  EXPECT_GE(
      Value(after, "quivra_storage_job_duration_seconds_count", {{"kind", "create_identity"}}), 3);
  // A queue may hold anything at this moment. Since an absent series reads as -1, the check is
  // that each lane is exported.
  for (const char* lane : {"login", "jobs", "scores"})
    EXPECT_GE(Value(after, "quivra_storage_queue_depth", {{"lane", lane}}), 0) << lane;
  EXPECT_GT(Value(after, "process_open_fds"), 5);
  EXPECT_GT(Value(after, "process_resident_memory_bytes"), 1e6);
  EXPECT_GE(Value(after, "process_cpu_seconds_total"), 0);
  // Seconds since 1970, where 1.6e9 falls in September 2020. A figure counted from boot or from
  // the server's start would be far smaller.
  EXPECT_GT(Value(after, "process_start_time_seconds"), 1.6e9);
}

TEST_F(MetricsTest, ReadinessAndWhatElseTheAdminListenerAnswers) {
  WebClient admin(server->adminPort());
  auto ready = admin.Get("/ready");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.body, "ready\n");
  EXPECT_EQ(admin.Get("/metrics?x=1").status, 200);  // kept alive, query ignored
  // The separation holds both ways: game routes are unknown on the admin port, and the figures are
  // unknown on the game's port.
  EXPECT_EQ(admin.Get("/game-api/health").status, 404);
  EXPECT_EQ(admin.Send(http::verb::post, "/metrics", "x").status, 405);
  // The game's own port never shows the figures.
  EXPECT_EQ(WebClient(server->httpPort()).Get("/metrics").status, 404);
}

TEST_F(MetricsTest, PromtoolAcceptsTheExposition) {
  // The macro skips or fails by returning from the function it stands in, so it belongs in the
  // test body and not in a helper.
  QV_REQUIRE_TOOL("promtool");
  PlayOneDuel();
  ASSERT_FALSE(HasFatalFailure());
  std::string path = configDir + "/metrics.txt";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // promtool reads it.
  std::ofstream(path) << Scrape();
  auto check = RunCommand("promtool check metrics < " + path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// A real Prometheus scrapes the admin listener and answers a query about it.
TEST_F(MetricsTest, PrometheusScrapesTheDuelCount) {
  QV_REQUIRE_TOOL("prometheus");
  // Played before Prometheus starts, so its first successful scrape already sees the finished
  // duel.
  PlayOneDuel();
  ASSERT_FALSE(HasFatalFailure());
  int port = FreePort();
  std::string dir = configDir + "/prometheus";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/prometheus.yml") << "global:\n  scrape_interval: 1s\nscrape_configs:\n"
                                            "  - job_name: quivra\n    static_configs:\n"
                                            "      - targets: ['127.0.0.1:"
                                         << server->adminPort() << "']\n";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string log = dir + "/prometheus.log";
    // Prometheus logs to stderr, which goes to a file so that a failure can show its last lines.
    FILE* out = std::freopen(log.c_str(), "w", stderr);
    (void)out;
    std::string config = "--config.file=" + dir + "/prometheus.yml";
    std::string data = "--storage.tsdb.path=" + dir + "/data";
    std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(port);
    ::execlp("prometheus", "prometheus", config.c_str(), data.c_str(), listen.c_str(), nullptr);
    ::_exit(127);
  }
  // Stays -1 when no answer arrives in time, which cannot be mistaken for a count.
  double duels = -1;
  auto deadline = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      // Decoded, the query is sum(quivra_duels_ended_total{job="quivra"}), the total over every
      // end reason.
      auto reply =
          WebClient(static_cast<std::uint16_t>(port))
              .Get("/api/v1/query?query=sum(quivra_duels_ended_total%7Bjob%3D%22quivra%22%7D)");
      auto body = reply.Json();
      // The result list stays empty until the first scrape has been stored, so an empty answer
      // means ask again.
      if (reply.status == 200 && !body["data"]["result"].empty()) {
        // Prometheus returns a sample as a pair of time and value, with the value as a string,
        // hence index 1 and stod.
        duels = std::stod(body["data"]["result"][0]["value"][1].get<std::string>());
        break;
      }
    } catch (const std::exception&) {
      // Not listening yet.
    }
    std::this_thread::sleep_for(200ms);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::ifstream logFile(dir + "/prometheus.log");
  std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(duels, 1) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

}  // namespace
}  // namespace qv::server::test
