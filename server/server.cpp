/*
 * Wires the network loops, the storage worker and the game, web and admin services into one server
 * and takes it from start to stop. Start brings the services up and sets ready last; Run then
 * blocks until the loops are stopped. A signal or Drain() leads to BeginDrain, which turns new
 * work away and calls Stop once the duels are over or the time is up. While the loops run, the
 * drain flag and timer are touched on the main loop only, so other threads get there by posting.
 */
#include "server/server.h"

#include <boost/asio/post.hpp>

#include <csignal>

#include "server/log.h"
#include "server/metrics/metrics.h"

namespace qv::server {

namespace {
// Time for the last replies of a drained server to reach their sockets before they close.
constexpr auto kLastWrites = std::chrono::milliseconds(250);
}  // namespace

// The parameter config is moved from by the first initialiser, so the later ones have to read
// this->config.
Server::Server(ServerConfig config, std::unique_ptr<qv::server::Storage> storage)
    : config(std::move(config)),
      loops(this->config.threads, this->config.spin),
      worker(metrics::Timed(std::move(storage)), StorageWorker::Jobs::OwnThread, this->config.storage),
      signals(loops.Main(), SIGINT, SIGTERM),
      game(loops.Main(), worker, this->config.game, loops.Picker()),
      admin(loops.Main(), [this] { return ready.load(); }),
      drainTimer(loops.Main()) {
  // The callback reads this object's worker, so the destructor takes it away before the worker
  // goes.
  metrics::SetStorageQueueReader([this] {
    auto d = worker.Pending();
    return metrics::LaneDepths{{"login", static_cast<double>(d.logins)},
                               {"jobs", static_cast<double>(d.jobs)},
                               {"scores", static_cast<double>(d.scores)}};
  });
}

// Also serves a server whose Start failed or that never ran, hence the null checks. The loops are
// drained while the services still exist, because queued handlers refer to them.
Server::~Server() {
  metrics::SetStorageQueueReader({});
  if (bus) bus->Stop();
  if (cluster) cluster->Stop();
  loops.Stop();
  game.Stop();
  if (http) http->Stop();
  admin.Stop();
  loops.Drain();
}

bool Server::Start(std::string& error) {
  auto adminAt = ParseHostPort(config.adminAddress);
  if (!adminAt) {
    error = "adminAddress " + config.adminAddress + ": expected HOST:PORT";
    return false;
  }
  if (!config.cluster.empty()) {
    auto spec = ParseRedisSpec(config.cluster, error);
    if (!spec) {
      error = "cluster " + config.cluster + ": " + error;
      return false;
    }
    if (auto problem = ClusterDatabaseProblem(config.database); !problem.empty()) {
      error = problem;
      return false;
    }
  }
  if (!config.cluster.empty()) {
    cluster = std::make_unique<ClusterLink>(*ParseRedisSpec(config.cluster, error), config.clusterPassword, "");
    // The bus is given the link's id, so the link has to be made first.
    bus = std::make_unique<ClusterBus>(*ParseRedisSpec(config.cluster, error), config.clusterPassword, cluster->Id(),
                                       [this](std::string message) { game.OnClusterMessage(std::move(message)); });
    game.JoinCluster(*cluster, *bus);
  }
  if (!game.Start(error)) return false;
  auto httpConfig = ParseHttpConfig(config.http, error);
  if (!httpConfig) return false;
  http = std::make_unique<HttpService>(loops.Main(), worker, std::move(*httpConfig), HttpService::Clock{},
                                       loops.Picker());
  http->SetGameGateway([this](boost::asio::ip::tcp::socket socket, UpgradeRequest request, std::string address) {
    game.AdoptWebSocket(std::move(socket), std::move(request), std::move(address));
  });
  if (!http->Start(error)) return false;
  if (!admin.Start(adminAt->host, adminAt->port, error)) return false;
  if (cluster) {
    // Asked of the game after its Start, once the port is bound.
    cluster->SetAbout("tcp=" + std::to_string(game.Port()));
    cluster->Start();
    bus->Start();
  }
  WaitForSignal();
  ready = true;
  return true;
}

void Server::WaitForSignal() {
  signals.async_wait([this](const boost::system::error_code& ec, int signal) {
    if (ec) return;
    // With a drainTimeout of 0, or with a drain already running, SIGTERM falls through to the
    // immediate stop below.
    if (signal == SIGTERM && !draining && config.drainTimeout.count() > 0) {
      QVS_LOG_INFO("SIGTERM: draining (up to " << config.drainTimeout.count()
                                               << " s for running duels; SIGINT or SIGTERM again stops at once)");
      BeginDrain();
      // A wait hears one signal only, so it is armed again for the second.
      return WaitForSignal();
    }
    QVS_LOG_INFO("signal " << signal << ": stopping");
    Stop();
  });
}

void Server::Drain() {
  boost::asio::post(loops.Main(), [this] {
    if (!draining) BeginDrain();
  });
}

void Server::BeginDrain() {
  draining = true;
  ready = false;
  if (http) http->StopAccepting();
  drainTimer.expires_after(config.drainTimeout);
  drainTimer.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    QVS_LOG_WARN("drain time is up with duels still running: stopping");
    Stop();
  });
  game.Drain([this] {
    boost::asio::post(loops.Main(), [this] {
      QVS_LOG_INFO("no duel is running any more: stopping");
      // A new expiry cancels the pending drain wait, whose handler then sees an error and returns,
      // so one timer serves both waits.
      drainTimer.expires_after(kLastWrites);
      drainTimer.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) Stop();
      });
    });
  });
}

std::uint16_t Server::TcpPort() const { return game.Port(); }
// 0 until Start has made the HTTP service.
std::uint16_t Server::HttpPort() const { return http ? http->Port() : 0; }

void Server::Run() {
  loops.Run();
  ready = false;
  // Nothing runs on the loops any more, so the services can be taken apart
  // here; then every storage job already queued is written.
  game.Stop();
  if (http) http->Stop();
  admin.Stop();
  if (bus) bus->Stop();
  if (cluster) cluster->Stop();
  boost::system::error_code ignored;
  signals.cancel(ignored);
  drainTimer.cancel();
  // The worker may still post to the loops while it finishes, so they are drained after it.
  worker.Stop();
  loops.Drain();
  QVS_LOG_INFO("stopped");
}

void Server::Stop() { loops.Stop(); }

}  // namespace qv::server
