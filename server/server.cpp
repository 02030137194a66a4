#include "server/server.h"

#include <csignal>
#include <thread>
#include <vector>

#include "server/log.h"

namespace qv::server {

Server::Server(ServerConfig config, std::unique_ptr<qv::server::Storage> storage)
    : config(std::move(config)),
      io(this->config.threads),
      worker(std::move(storage)),
      signals(io, SIGINT, SIGTERM),
      game(io, worker, this->config.game) {}

Server::~Server() {
  io.stop();
  game.Stop();
  if (http) http->Stop();
}

bool Server::Start(std::string& error) {
  if (!game.Start(error)) return false;
  auto httpConfig = ParseHttpConfig(config.http, error);
  if (!httpConfig) return false;
  http = std::make_unique<HttpService>(io, worker, std::move(*httpConfig));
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
  std::vector<std::thread> threads;
  for (int i = 1; i < config.threads; ++i) threads.emplace_back([this] { io.run(); });
  io.run();
  for (auto& t : threads) t.join();
  // Nothing runs on the io_context any more, so the services can be taken
  // apart here; then every storage job already queued is written.
  game.Stop();
  if (http) http->Stop();
  boost::system::error_code ignored;
  signals.cancel(ignored);
  worker.Stop();
  QVS_LOG_INFO("stopped");
}

void Server::Stop() { io.stop(); }

}  // namespace qv::server
