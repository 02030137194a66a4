#pragma once
// What the server counts, for the Prometheus endpoint on the admin listener.
//
//   metrics::Get().matchesMade.Increment();
//   metrics::Count(metrics::Get().linesDropped, "malformed");
//   std::string text = metrics::Exposition();   // text format 0.0.4
//
// One registry per process: the services of every Server in it count into the
// same figures, as Prometheus' own clients do. Incrementing a counter or
// observing a histogram is safe from any thread.

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::server {
class Storage;
}

namespace qv::server::metrics {

struct ServerMetrics {
  ServerMetrics();

  std::shared_ptr<prometheus::Registry> registry;

  // By transport: tcp and websocket for the game service, http for the web side
  // (an upgraded connection moves from http to websocket).
  prometheus::Family<prometheus::Gauge>& connectionsOpen;
  prometheus::Gauge& httpConnections;
  prometheus::Family<prometheus::Counter>& connectionsClosed;  // by transport and reason

  prometheus::Counter& logins;
  prometheus::Family<prometheus::Counter>& loginsRefused;  // by reason
  prometheus::Counter& identitiesCreated;
  prometheus::Family<prometheus::Counter>& identitiesRefused;  // by reason

  prometheus::Gauge& playersWaiting;
  prometheus::Counter& matchesMade;
  prometheus::Gauge& duelsRunning;
  prometheus::Family<prometheus::Counter>& duelsEnded;  // by reason

  prometheus::Family<prometheus::Histogram>& relayLatency;  // by the receiving side's transport
  prometheus::Family<prometheus::Counter>& relays;  // by path
  prometheus::Counter& relaysSameLoop;   // written by the handler that read it
  prometheus::Counter& relaysOtherLoop;  // handed to the opponent's loop
  prometheus::Counter& relaysKept;       // kept for a side that may rejoin
  prometheus::Counter& resultsCounted;
  prometheus::Family<prometheus::Counter>& resultsRefused;  // by reason
  prometheus::Family<prometheus::Counter>& linesDropped;    // by reason

  prometheus::Family<prometheus::Histogram>& storageJobs;  // by kind

  prometheus::Family<prometheus::Counter>& httpRequests;     // by route and status
  prometheus::Family<prometheus::Histogram>& httpDurations;  // by route
};

ServerMetrics& Get();

/// The game service's open connections over `transport` ("tcp", "websocket").
prometheus::Gauge& GameConnections(std::string_view transport);
/// A game service connection over `transport` closed for `reason`.
void CountClosed(std::string_view transport, std::string_view reason);
/// The relay latency of messages written to connections over `transport`.
prometheus::Histogram& RelayLatency(std::string_view transport);

/// Adds one to the family's series with label reason=`reason`.
void Count(prometheus::Family<prometheus::Counter>& family, std::string_view reason);

/// A dropped message's reason label, from the words the service logs it with.
std::string_view DropReason(std::string_view why);

/// One answered HTTP request.
void ObserveHttp(std::string_view route, unsigned status, std::chrono::nanoseconds took);

/// Times every call into `backend` by kind (quivra_storage_job_duration_seconds).
std::unique_ptr<Storage> Timed(std::unique_ptr<Storage> backend);

/// The storage queue's depth per lane, read at scrape time.
using LaneDepths = std::vector<std::pair<std::string, double>>;
void SetStorageQueueReader(std::function<LaneDepths()> reader);

/// The registry, the process figures (descriptors, memory, CPU) and the read-at-scrape
/// gauges in Prometheus' text exposition format.
std::string Exposition();

/// Seconds since `since`, for Observe.
inline double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace qv::server::metrics
