// What clients may send the game service: the real service in-process over a fresh
// database, two loopback clients, every byte framed, checked, parsed and handled by the
// server's own connection and service code.
//
// An input is lines. A line starting with '>' is the second client's (without the '>'),
// any other the first's. The server draws identities and battle ids at random: "$U" in a
// line stands for the UID it last gave that client, "$B" for the battle id it last matched
// that client into, "$O" for the name its last match reply gave the opponent. Neither client
// may ever receive the other's UID. Each line goes out with its
// LF (the last one without, when the input ends without one), then the server runs until
// it is idle. At the end both connections drop and the service stops.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/messages.h"
#include "server/config.h"
#include "server/game/game_service.h"
#include "tests/fuzz/server_rig.h"

namespace {

using namespace qv;
using namespace std::chrono_literals;

server::GameConfig Config() {
  server::GameConfig c;
  c.address = "127.0.0.1";
  c.port = 0;
  // Nothing may happen by the clock in the middle of an input, or it would not replay:
  // waits are far longer than an input runs. A shot's landing is immediate, so the next
  // round starts at once and an input can play several.
  c.matchWait = 600s;
  c.readyTimeout = 600s;
  c.loginTimeout = 600s;
  c.resultGrace = 600s;
  c.survivorReportWait = 600s;
  c.lateShotGrace = 600s;
  // The endless bound grows with play time: within an input it stays one kill's worth.
  c.endlessMinKill = 600s;
  c.shotLanding = 0ms;
  return c;
}

struct Peer {
  explicit Peer(std::uint16_t port) : client(port) {}
  fuzz::Client client;
  std::string received;
  std::string uid;
  std::string battle = "0";
  std::string opponent;

  // Everything the service sends must read as a message of the wire protocol, and none
  // may carry the other client's UID (a login credential).
  void Read(const std::string& otherUid) {
    client.Receive(received);
    std::size_t start = 0;
    for (std::size_t lf; (lf = received.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string_view line = std::string_view(received).substr(start, lf - start);
      auto message = protocol::ParseMessage(line);
      if (!message) __builtin_trap();
      if (auto id = protocol::ParseIdReply(*message)) uid = id->uid;
      if (auto login = protocol::ParseLoginReply(*message)) uid = login->uid;
      if (!otherUid.empty() && otherUid != uid && line.find(otherUid) != std::string_view::npos) __builtin_trap();
      if (auto match = protocol::ParseMatchReply(*message); match && match->battleId) {
        battle = std::to_string(match->battleId);
        for (const auto& entry : match->heros)
          if (entry.uid != uid) opponent = entry.uid;
      }
    }
    received.erase(0, start);
  }
};

void Substitute(std::string& line, std::string_view token, const std::string& value) {
  for (std::size_t at = 0; (at = line.find(token, at)) != std::string::npos; at += value.size())
    line.replace(at, token.size(), value);
}

fuzz::ServerRig* gRig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The service reads back nothing an input writes but identities, whose UIDs are drawn at
  // random: no later input can name them. So the database need not be renewed each time a
  // score or a duel was written, only now and then to bound its growth.
  gRig = new fuzz::ServerRig("server_game", nullptr, 1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ServerRig& rig = *gRig;
  server::StorageWorker& storage = rig.FreshStorage();
  auto game = std::make_unique<server::GameService>(rig.io, storage, Config());
  std::string error;
  if (!game->Start(error)) __builtin_trap();
  {
    Peer peers[2] = {Peer(game->Port()), Peer(game->Port())};
    rig.Settle();
    std::string_view input = fuzz::AsText(data, size);
    while (!input.empty()) {
      std::size_t lf = input.find('\n');
      std::string line(input.substr(0, lf == std::string_view::npos ? input.size() : lf + 1));
      input.remove_prefix(line.size());
      Peer& peer = peers[line.starts_with('>') ? 1 : 0];
      if (line.starts_with('>')) line.erase(0, 1);
      Substitute(line, "$U", peer.uid);
      Substitute(line, "$B", peer.battle);
      Substitute(line, "$O", peer.opponent);
      peer.client.Send(line);
      rig.Settle();
      peers[0].Read(peers[1].uid);
      peers[1].Read(peers[0].uid);
    }
    // Both clients go at once, as a dropped connection does.
    for (Peer& p : peers) p.client.Reset();
    rig.Settle();
  }
  game->Stop();
  rig.Settle();
  game.reset();
  rig.EndStorage();
  return 0;
}
