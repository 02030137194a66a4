/*
 * Keeps one process-wide set of Prometheus metrics and renders it as text for a scrape. Get builds
 * the set on first use, and the small counting functions find or create the labelled series in it.
 * Two groups of figures stay outside the registry and are read afresh at each scrape: the storage
 * queue depths, through a callback guarded by readerMutex, and the process figures, mostly from
 * /proc. Exposition takes a snapshot of the registry, appends both groups and serializes the lot.
 */
#include "server/metrics/metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

namespace qv::server::metrics {

namespace pm = prometheus;

namespace {

// Relays take tens of microseconds; anything past 100 ms is a stall.
const pm::Histogram::BucketBoundaries kRelayBuckets = {
    25e-6, 50e-6, 100e-6, 250e-6, 500e-6, 1e-3, 2.5e-3, 5e-3, 10e-3, 25e-3, 50e-3, 100e-3};
// Upper bounds in seconds, from 0.5 ms to 2.5 s, in the ascending order a histogram needs. A
// slower request shows only in the implicit +Inf bucket.
const pm::Histogram::BucketBoundaries kRequestBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                         0.05,   0.1,   0.25,   0.5,   1,    2.5};

template <class Builder>
auto& Build(Builder builder, const std::string& name, const std::string& help,
            pm::Registry& registry) {
  // The registry owns the family and hands back a reference, which stays valid as long as the
  // registry lives. This is a template because counters, gauges and histograms each have their own
  // builder type.
  return builder.Name(name).Help(help).Register(registry);
}

// Held both while the reader below is replaced and while it is called.
std::mutex readerMutex;
std::function<LaneDepths()> storageQueueReader;

// Makes a family with one unlabelled value. Anything but Counter is stored as a gauge, so
// histograms cannot be built this way.
pm::MetricFamily Single(const std::string& name, const std::string& help, pm::MetricType type,
                        double value) {
  pm::MetricFamily family{name, help, type, {}};
  pm::ClientMetric metric;
  if (type == pm::MetricType::Counter)
    metric.counter.value = value;
  else
    metric.gauge.value = value;
  family.metric.push_back(metric);
  return family;
}

// The process figures Prometheus' own clients export, read from /proc at scrape time.
void AppendProcess(std::vector<pm::MetricFamily>& out) {
  // If the file cannot be read, the text is empty, no parenthesis is found, and only the figures
  // taken from it are left out.
  std::ifstream statFile("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: fields count from after its last ')'.
  auto close = stat.rfind(')');
  if (close != std::string::npos) {
    // Skipping two characters passes the parenthesis and the space, so an index is the field
    // number less 3: utime, field 14, is f[11].
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                               std::istream_iterator<std::string>()};
    // f[0] is field 3 (state): utime is field 14, stime 15, starttime 22, vsize 23, rss 24.
    if (f.size() > 21) {
      double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
      // Both times are in clock ticks: 150 user and 100 system ticks at 100 a second make 2.5
      // seconds.
      double cpu = (std::stod(f[11]) + std::stod(f[12])) / tick;
      out.push_back(Single("process_cpu_seconds_total",
                           "User and system CPU time spent, in seconds.", pm::MetricType::Counter,
                           cpu));
      // The start time in f[19] counts ticks since boot, so the boot time in Unix seconds is
      // needed to place it. With btime 1000, 500 ticks and 100 ticks a second, the process started
      // at 1005.
      double bootTime = 0;
      std::ifstream procStat("/proc/stat");
      for (std::string key; procStat >> key;) {
        if (key == "btime") {
          procStat >> bootTime;
          break;
        }
        // Drops the rest of the line so that the next read yields the first word of a line;
        // otherwise the figures on it would be taken for keys one by one.
        procStat.ignore(1 << 20, '\n');
      }
      out.push_back(Single("process_start_time_seconds",
                           "Start time of the process since the Unix epoch, in seconds.",
                           pm::MetricType::Gauge, bootTime + std::stod(f[19]) / tick));
      out.push_back(Single("process_virtual_memory_bytes", "Virtual memory size, in bytes.",
                           pm::MetricType::Gauge, std::stod(f[20])));
      // The kernel gives resident memory in pages: 1000 pages of 4096 bytes are 4096000 bytes.
      out.push_back(Single("process_resident_memory_bytes", "Resident memory size, in bytes.",
                           pm::MetricType::Gauge,
                           std::stod(f[21]) * static_cast<double>(::sysconf(_SC_PAGESIZE))));
    }
  }
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    double open = 0;
    // Skips "." and "..". With descriptors 0, 1 and 2 open, the listing adds its own, so 4 entries
    // are counted and 3 reported.
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++open;
    ::closedir(dir);
    out.push_back(Single("process_open_fds", "Open file descriptors.", pm::MetricType::Gauge,
                         open - 1));  // less the listing's own
  }
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
    out.push_back(Single("process_max_fds", "The limit on open file descriptors.",
                         pm::MetricType::Gauge, static_cast<double>(limit.rlim_cur)));
}

}  // namespace

// Members are initialised in the order the header declares them, so registry must stay first, and
// a family must come before the series taken from it, as relays does before relaysKept. Add({})
// creates the single unlabelled series at once, so it is exported as 0 from the start, while a
// family split by reason shows no series until its first count.
ServerMetrics::ServerMetrics()
    : registry(std::make_shared<pm::Registry>()),
      connectionsOpen(Build(pm::BuildGauge(), "quivra_connections_open",
                            "Client connections open, by transport.", *registry)),
      httpConnections(connectionsOpen.Add({{"transport", "http"}})),
      connectionsClosed(Build(pm::BuildCounter(), "quivra_connections_closed_total",
                              "Game service connections closed, by transport and reason.", *registry)),
      logins(
          Build(pm::BuildCounter(), "quivra_logins_total", "Logins accepted.", *registry).Add({})),
      loginsRefused(Build(pm::BuildCounter(), "quivra_logins_refused_total",
                          "Logins refused, by reason.", *registry)),
      identitiesCreated(Build(pm::BuildCounter(), "quivra_identities_created_total",
                              "New identities handed out.", *registry)
                            .Add({})),
      identitiesRefused(Build(pm::BuildCounter(), "quivra_identities_refused_total",
                              "New identities refused, by reason.", *registry)),
      playersWaiting(Build(pm::BuildGauge(), "quivra_players_waiting",
                           "Players waiting for an opponent.", *registry)
                         .Add({})),
      matchesMade(Build(pm::BuildCounter(), "quivra_matches_made_total",
                        "Pairs matched into a duel.", *registry)
                      .Add({})),
      duelsRunning(
          Build(pm::BuildGauge(), "quivra_duels_running", "Duels in progress.", *registry).Add({})),
      duelsEnded(Build(pm::BuildCounter(), "quivra_duels_ended_total", "Duels ended, by reason.",
                       *registry)),
      relayLatency(Build(pm::BuildHistogram(), "quivra_relay_latency_seconds",
                         "From an aim or shot read off its sender's socket to its relay written to "
                         "the opponent's, by the opponent's transport.",
                         *registry)),
      relays(Build(pm::BuildCounter(), "quivra_relays_total",
                   "Aims and shots relayed, by path: same_loop (written by the handler that read it), "
                   "other_loop (handed to the opponent's network thread), kept (for a side that may rejoin).",
                   *registry)),
      relaysSameLoop(relays.Add({{"path", "same_loop"}})),
      relaysOtherLoop(relays.Add({{"path", "other_loop"}})),
      relaysKept(relays.Add({{"path", "kept"}})),
      resultsCounted(Build(pm::BuildCounter(), "quivra_results_counted_total",
                           "Duel results counted and stored.", *registry)
                         .Add({})),
      resultsRefused(Build(pm::BuildCounter(), "quivra_results_refused_total",
                           "Duel results reported but not counted, by reason.", *registry)),
      linesDropped(Build(pm::BuildCounter(), "quivra_lines_dropped_total",
                         "Client messages dropped unanswered, by reason.", *registry)),
      storageJobs(Build(pm::BuildHistogram(), "quivra_storage_job_duration_seconds",
                        "Time a storage call took on the storage thread, by kind.", *registry)),
      httpRequests(Build(pm::BuildCounter(), "quivra_http_requests_total",
                         "HTTP requests answered, by route and status.", *registry)),
      httpDurations(Build(pm::BuildHistogram(), "quivra_http_request_duration_seconds",
                          "From a request parsed to its reply ready, by route.", *registry)) {
  // Both transports' series exist from the start, so a dashboard sees zeros rather than gaps.
  for (const char* transport : {"tcp", "websocket", "cluster"}) {
    // The returned gauge is not needed; Add itself creates the series at zero.
    connectionsOpen.Add({{"transport", transport}});
    // A series keeps the buckets it was created with, so these must be the ones RelayLatency
    // passes.
    relayLatency.Add({{"transport", transport}}, kRelayBuckets);
  }
}

// Built on the first call; the language guarantees that threads arriving together wait for one
// construction.
ServerMetrics& Get() {
  static ServerMetrics metrics;
  return metrics;
}

// Add returns the existing series when the labels are already known, so repeated calls reach the
// same gauge.
pm::Gauge& GameConnections(std::string_view transport) {
  return Get().connectionsOpen.Add({{"transport", std::string(transport)}});
}

// Each new pair of transport and reason creates a series that stays in the registry, so pass
// reasons from a small set of words, not free text.
void CountClosed(std::string_view transport, std::string_view reason) {
  Get().connectionsClosed.Add({{"transport", std::string(transport)}, {"reason", std::string(reason)}}).Increment();
}

pm::Histogram& RelayLatency(std::string_view transport) {
  return Get().relayLatency.Add({{"transport", std::string(transport)}}, kRelayBuckets);
}

// For families whose only label is reason. Closed connections carry a transport too and go through
// CountClosed.
void Count(pm::Family<pm::Counter>& family, std::string_view reason) {
  family.Add({{"reason", std::string(reason)}}).Increment();
}

// Turns log wording into a small set of labels, which keeps the number of series bounded. Matching
// is by case-sensitive substring, so rewording a log line can move its count to "other". A text
// with both "malformed" and "pending" counts as malformed. The result points at a literal and
// outlives `why`.
std::string_view DropReason(std::string_view why) {
  struct Rule {
    std::string_view words, reason;
  };
  // First match wins: "malformed" names the message kind after it.
  static constexpr Rule rules[] = {
      {"malformed", "malformed"},
      {"unknown msgId", "unknown_message"},
      {"before login", "before_login"},
      {"UID is not", "wrong_uid"},
      {"out of turn", "out_of_turn"},
      {"not the connection's", "wrong_battle"},
      {"faster than the cap", "aim_rate"},
      {"out of range", "out_of_range"},
      {"neither won nor lost", "out_of_range"},
      {"pending", "login_pending"},
      {"is the server's", "server_message"},
      {"while queued", "already_queued"},
      {"unparsable", "unparsable"},
  };
  for (const auto& rule : rules)
    if (why.find(rule.words) != std::string_view::npos) return rule.reason;
  return "other";
}

// An empty route is counted as "other". Durations become seconds, so 3 ms is observed as 0.003 and
// falls in the bucket up to 0.005. Status labels the counter only: a route's successes and errors
// share one histogram.
void ObserveHttp(std::string_view route, unsigned status, std::chrono::nanoseconds took) {
  std::string name = route.empty() ? "other" : std::string(route);
  auto& m = Get();
  m.httpRequests.Add({{"route", name}, {"status", std::to_string(status)}}).Increment();
  m.httpDurations.Add({{"route", name}}, kRequestBuckets)
      .Observe(std::chrono::duration<double>(took).count());
}

// An empty function takes the queue gauge out of the output. Exposition calls the reader under the
// same mutex, so once this returns the old reader is neither running nor called again, and what it
// captured may go. A reader must not call this function or Exposition, which would lock the mutex
// twice.
void SetStorageQueueReader(std::function<LaneDepths()> reader) {
  std::lock_guard lock(readerMutex);
  storageQueueReader = std::move(reader);
}

std::string Exposition() {
  // This is a copy, so families appended below do not pile up in the registry from scrape to
  // scrape.
  auto families = Get().registry->Collect();
  {
    std::lock_guard lock(readerMutex);
    if (storageQueueReader) {
      pm::MetricFamily depth{"quivra_storage_queue_depth",
                             "Storage work waiting for the storage thread, by lane.",
                             pm::MetricType::Gauge,
                             {}};
      for (const auto& [lane, value] : storageQueueReader()) {
        pm::ClientMetric metric;
        metric.label.push_back({"lane", lane});
        metric.gauge.value = value;
        depth.metric.push_back(metric);
      }
      families.push_back(std::move(depth));
    }
  }
  // Runs after the lock is released, so reading /proc does not hold up a change of reader.
  AppendProcess(families);
  return pm::TextSerializer().Serialize(families);
}

}  // namespace qv::server::metrics
