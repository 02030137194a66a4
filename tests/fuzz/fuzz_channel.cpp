// What the game server may send down the message channel: framed by the real channel over
// a loopback connection, dispatched by the owners' shared rule, and read by the reply
// readers of the wire protocol (and, for the server's side, its request readers).

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/net/channel_owner.h"
#include "game/net/tcp_socket.h"
#include "protocol/messages.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace qv;
using namespace std::chrono_literals;

// Ends each input, so every input starts on an empty channel and runs alike each time.
const std::string kEnd = "\x02qv-fuzz-end\x03";

void ReadAsEveryMessage(const protocol::Json& m) {
  using namespace protocol;
  (void)MsgIdOf(m);
  (void)ParseIdReply(m);
  (void)ParseLoginReply(m);
  (void)ParseMatchReply(m);
  (void)ParseReadyReply(m);
  (void)ParseRoundStart(m);
  (void)ParseAimRelay(m);
  (void)ParseBattleEndReply(m);
  (void)ParseBestScoreReply(m);
  (void)ParseRoundTimer(m);
  (void)ParsePkEndReply(m);
  (void)ParseIdRequest(m);
  (void)ParseLoginRequest(m);
  (void)ParseBattleRequest(m);
  (void)ParseReadyRequest(m);
  (void)ParseRoundAck(m);
  (void)ParseAimRequest(m);
  (void)ParseBattleEndRequest(m);
  (void)ParseBestScoreRequest(m);
  (void)ParsePkEndRequest(m);
}

struct Link {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  asio::ip::tcp::socket peer{io};
  std::unique_ptr<game::Net::TCPSocket> channel;
  std::vector<game::Net::MessageHandler> handlers;
  bool ended = false;

  Link() {
    // The duel's table is the largest (12 slots); every handler reads what any might.
    handlers.resize(12);
    for (auto& h : handlers)
      h = [](const nlohmann::json& message) {
        (void)game::Net::Text(message, "UID");
        (void)game::Net::Text(message, "nickname");
      };
  }

  void Open() {
    channel = std::make_unique<game::Net::TCPSocket>();
    std::atomic<bool> connected{false};
    channel->Connect("127.0.0.1", acceptor.local_endpoint().port(), [&] { connected = true; });
    peer = asio::ip::tcp::socket(io);
    acceptor.accept(peer);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!connected) {
      if (std::chrono::steady_clock::now() > deadline) __builtin_trap();
      std::this_thread::yield();
    }
    channel->onRecv = [this](const std::string& line) {
      if (line == kEnd) {
        ended = true;
        return;
      }
      game::Net::Dispatch(line, handlers, "fuzz");
      if (auto message = protocol::ParseMessage(line)) ReadAsEveryMessage(*message);
    };
  }
};

Link* gLink = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  gLink = new Link;  // one connection for the whole run
  gLink->Open();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Link& link = *gLink;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes += "\n" + kEnd + "\n";
  std::error_code ec;
  asio::write(link.peer, asio::buffer(bytes), ec);
  link.ended = false;
  // Generous: on a busy machine a loopback round trip can stall for seconds.
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!link.ended) {
    if (!link.channel->IsConnected()) {
      // A line over the channel's limit closes it, as it should: start a fresh one.
      link.Open();
      break;
    }
    link.channel->Update();
    if (std::chrono::steady_clock::now() > deadline) __builtin_trap();
  }
  return 0;
}
