// What a client may send the server's web side: the input's bytes on one loopback
// connection to the real HttpService over a fresh database — Beast's request parser, the
// size limits and every handler (rankings, rename, share service and page, assets, health).
// Then the client stops sending and reads all that came back, which must be well-formed
// HTTP responses, JSON where they say so.

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/http/http_config.h"
#include "server/http/http_service.h"
#include "tests/fuzz/server_rig.h"

namespace {

using namespace qv;
namespace beast = boost::beast;
namespace http = beast::http;

// Rankings with entries on both boards, and a player who has used the one rename.
void Seed(server::Storage& s) {
  s.PostBestScore(fuzz::kPlayers[0], 350);
  s.PostBestScore(fuzz::kPlayers[1], 120);
  s.RecordDuel({1, fuzz::kPlayers[0], fuzz::kPlayers[1]});
  s.Rename(fuzz::kPlayers[2], "Robin");
}

server::HttpConfig Config() {
  server::HttpConfig c;
  c.address = "127.0.0.1";
  c.port = 0;
  return c;
}

// The share day is taken from the clock: a fixed one, so an input replays alike.
std::chrono::system_clock::time_point FixedNow() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1798761600));
}

void CheckResponses(const std::string& bytes) {
  beast::flat_buffer buffer;
  auto out = buffer.prepare(bytes.size());
  buffer.commit(boost::asio::buffer_copy(out, boost::asio::buffer(bytes)));
  while (buffer.size() > 0) {
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(std::uint64_t(1) << 30);
    beast::error_code ec;
    std::size_t used = parser.put(buffer.data(), ec);
    // Only a reset (the server closed with input unread) may cut the last one short.
    if (ec == http::error::need_more || (!ec && !parser.is_done())) break;
    if (ec) __builtin_trap();
    buffer.consume(used);
    const auto& response = parser.get();
    if (response[http::field::content_type].starts_with("application/json") &&
        !nlohmann::json::accept(response.body()))
      __builtin_trap();
  }
}

fuzz::ServerRig* gRig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gRig = new fuzz::ServerRig("server_http", &Seed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ServerRig& rig = *gRig;
  server::StorageWorker& storage = rig.FreshStorage();
  auto service = std::make_unique<server::HttpService>(rig.io, storage, Config(), &FixedNow);
  std::string error;
  if (!service->Start(error)) __builtin_trap();
  std::string received;
  {
    fuzz::Client client(service->Port());
    rig.Settle();
    client.Send(fuzz::AsText(data, size));
    client.EndSending();
    // The server answers one request at a time; a reply it cannot write yet waits for
    // this client to read.
    for (;;) {
      rig.Settle();
      std::size_t before = received.size();
      if (!client.Receive(received) || received.size() == before) break;
    }
  }
  service->Stop();
  rig.Settle();
  service.reset();
  rig.EndStorage();
  CheckResponses(received);
  return 0;
}
