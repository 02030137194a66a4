// What the web side may answer the menu: one reply body read by the menu's own readers as
// each request reads it — the API envelope (rankings, rename), the share service's
// replies — and every text the menu would show made plain.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/menu/game_client.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using namespace qv::game;

// Whatever reaches the screen has gone through PlainText: no markup may be left in it.
void Show(const std::string& text) {
  if (GameClient::PlainText(text).find('<') != std::string::npos) __builtin_trap();
}

void ShowFailure(const GameClient::Reply& reply) {
  std::string shown;
  if (!GameClient::Failed(reply, "fuzz", "network",
                          "server: ", [&](const std::string& m) { shown = m; }))
    return;
  if (shown.find('<') != std::string::npos) __builtin_trap();
}

void Rankings(std::string_view body) {
  GameClient::Reply reply = GameClient::ReadApiReply("", body);
  ShowFailure(reply);
  if (reply.kind != GameClient::Reply::Kind::Success) return Show(reply.text);
  std::string error;
  if (auto score = GameClient::ReadScoreRanking(reply.body, error)) {
    for (const auto& e : score->rankList) Show(e.nickname);
    if (score->myRank) Show(score->myRank->nickname);
  } else {
    Show(error);
  }
  error.clear();
  if (auto pk = GameClient::ReadPkRanking(reply.body, error)) {
    for (const auto& e : pk->rankList) Show(e.nickname + e.pkWin);
    if (pk->myRank) Show(pk->myRank->nickname + pk->myRank->pkWin);
  } else {
    Show(error);
  }
}

void Rename(std::string_view body) {
  GameClient::Reply reply = GameClient::ReadApiReply("", body);
  if (reply.kind == GameClient::Reply::Kind::ReadError) return Show(reply.text);
  if (auto msg = GameClient::ReadText(reply.body, "msg", reply.text)) Show(*msg);
  Show(reply.text);
}

void Share(std::string_view body) {
  for (const char* member : {"isexist", "coincount"}) {
    GameClient::Reply reply = GameClient::ReadServiceReply("", body);
    ShowFailure(reply);
    if (reply.kind == GameClient::Reply::Kind::Success)
      (void)GameClient::ReadInt(reply.body, member, reply.text);
    Show(reply.text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body = qv::fuzz::AsText(data, size);
  Rankings(body);
  Rename(body);
  Share(body);
  // A transfer that failed is reported whatever arrived with it.
  ShowFailure(GameClient::ReadApiReply("cut off", body));
  return 0;
}
