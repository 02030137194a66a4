#include "server/server.h"

#include <csignal>

#include "server/log.h"

namespace qv::server {

Server::Server(ServerConfig config, std::unique_ptr<qv::server::Storage> storage)
    : config(std::move(config)),
      loops(this->config.threads, this->config.spin),
      worker(std::move(storage), StorageWorker::Jobs::OwnThread, this->config.storage),
      signals(loops.Main(), SIGINT, SIGTERM),
      game(loops.Main(), worker, this->config.game, loops.Picker()) {}

Server::~Server() {
  loops.Stop();
  game.Stop();
  if (http) http->Stop();
  loops.Drain();
}

bool Server::Start(std::string& error) {
  if (!game.Start(error)) return false;
  auto httpConfig = ParseHttpConfig(config.http, error);
  if (!httpConfig) return false;
  http = std::make_unique<HttpService>(loops.Main(), worker, std::move(*httpConfig), HttpService::Clock{},
                                       loops.Picker());
  if (!http->Start(error)) return false;
  signals.async_wait([this](const boost::system::error_code& ec, int signal) {
    if (ec) return;
    QVS_LOG_INFO("signal " << signal << ": stopping");
    Stop();
  });
  return true;
}

std::uint16_t Server::TcpPort() const { return game.Port(); }
std::uint16_t Server::HttpPort() const { return http ? http->Port() : 0; }

void Server::Run() {
  loops.Run();
  // Nothing runs on the loops any more, so the services can be taken apart
  // here; then every storage job already queued is written.
  game.Stop();
  if (http) http->Stop();
  boost::system::error_code ignored;
  signals.cancel(ignored);
  worker.Stop();
  loops.Drain();
  QVS_LOG_INFO("stopped");
}

void Server::Stop() { loops.Stop(); }

}  // namespace qv::server
