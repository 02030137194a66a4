// The online duel through the real "Battle" scene: against a real quivra-server
// with a plain line client as the other player (matching, sides, turns, the
// relayed aim and shot, the result and the statistics only after the server's
// acknowledgement), and offline when no server answers (the simulated opponent,
// the local rounds, the win's coins at once).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/render/line_renderer.h"
#include "game/battle/game_panel.h"
#include "game/combat/aiming_line.h"
#include "game/combat/arrow.h"
#include "game/data/table_manager.h"
#include "game/net/net_player.h"
#include "game/net/pvp_battle.h"
#include "game/net/pvp_end_panel.h"
#include "game/screens/ui_battle.h"
#include "engine/ui/text.h"
#include "protocol/messages.h"
#include "tests/game/modes/modes_scene.h"
#include "tests/game/net/scripted_peer.h"
#include "tests/support/server_process.h"

namespace qv::game {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FixtureTables;
using testing::ModesScene;

// A blocking line client: the other player of the duel.
class LineClient {
 public:
  explicit LineClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval tv{0, 50 * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~LineClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& line) {
    std::string out = line + "\n";
    ASSERT_EQ(::send(fd_, out.data(), out.size(), MSG_NOSIGNAL), ssize_t(out.size()));
  }
  /// The next line within the poll's wait, if one came.
  std::optional<std::string> Poll() {
    for (;;) {
      if (auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      char chunk[1024];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, size_t(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

std::optional<int> MsgId(const std::string& line) {
  auto m = protocol::ParseMessage(line);
  return m ? protocol::MsgIdNumber(*m) : std::nullopt;
}

// A server whose queue waits long enough for a game that boots slowly on a loaded
// machine: the line client queues first and must still be there when the game asks.
std::vector<std::string> PatientServer() {
  std::string config = ::testing::TempDir() + "/pvp_patient.json";
  std::ofstream out(config);
  // A short hold: an opponent that drops is waited for, then the duel ends as it always did.
  out << R"({"game": {"matchWaitMs": 60000, "rejoinSeconds": 2}})";
  return {"--config", config};
}

struct Duel {
  ModesScene s{FixtureTables().WithMenu()};
  std::vector<std::string> hostCalls;
  bool showNetMessages = false;

  bool Enter(int port, int coins = 100) {
    SDK::SetHost(std::make_unique<testing::RecordingHost>(hostCalls, false));
    return s.EnterMode(BattleMode::PVP, [&](UserData& u) {
      u.coins = coins;
      u.heroId = 1;
      u.arrowId = 1;
      Config::Set("net.gameServerHost", "127.0.0.1");
      Config::Set("net.gameServerPort", port);
      Config::Set("debug.showNetMessages", showNetMessages ? 1 : 0);
    });
  }
  PVPBattle* Pvp() { return dynamic_cast<PVPBattle*>(s.Battle()); }
  NetPlayer* Opponent() {
    PVPBattle* b = Pvp();
    return b ? b->NetPlayer.Get() : nullptr;
  }
  // Frames paced to the wall clock, as a real-time run is: the server's timers are
  // wall time, and so must the duel's be here.
  bool StepUntil(const std::function<bool()>& done, double seconds,
                 const std::function<void()>& each = {}) {
    auto start = Clock::now();
    double gameSeconds = 0;
    while (!done()) {
      double wall = std::chrono::duration<double>(Clock::now() - start).count();
      if (wall > seconds) return false;
      if (gameSeconds < wall) {
        s.StepSeconds(1.0f / 60.0f);
        gameSeconds += 1.0 / 60.0;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (each) each();
      if (UIBattle* ui = UIBattle::Instance())
        if (ui::Text* log = ui->logText.Get(); log && (shownLines.empty() || shownLines.back() != log->text))
          shownLines.push_back(log->text);
    }
    return true;
  }
  // Every line the battle screen's raw-message text showed, in order.
  std::vector<std::string> shownLines;
  bool Shown(const std::string& path) { return s.Shown(path); }
};

// The other player queues first and so stands on the left; the game is placed on
// the right, mirrored. Turns follow the server's 5, the timer its 10; the other
// side's aim and shot are replayed; a kill is reported and counted only once the
// server has acknowledged it.
TEST(PVPBattle, ADuelThroughTheRealServer) {
  LogCapture logs;
  qv::testing::ServerProcess server(QV_BINARY_DIR "/quivra-server", PatientServer());
  ASSERT_TRUE(server.Started()) << server.Error();
  LineClient other(server.tcpPort());
  ASSERT_TRUE(other.connected());
  std::vector<std::string> heard;
  auto wait = [&](int id, double seconds = 10) -> std::optional<std::string> {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until)
      if (auto line = other.Poll()) {
        heard.push_back(*line);
        if (MsgId(*line) == id) return line;
      }
    return std::nullopt;
  };
  other.Send(R"({"msgId":1})");
  auto idLine = wait(1);
  ASSERT_TRUE(idLine);
  std::string otherUid = protocol::ParseIdReply(*protocol::ParseMessage(*idLine))->uid;
  other.Send(protocol::Encode(protocol::LoginRequest{otherUid}));
  ASSERT_TRUE(wait(2));
  protocol::BattleRequest req{otherUid, 2, 1, -12, 1, 12, 1};
  other.Send(protocol::Encode(req));

  // The raw-message line is a developer's aid, off for players: on here, so what it
  // would show (masked) is seen.
  Config::Set("debug.showNetMessages", 1);
  Duel g;
  // The raw-message line is a developer's aid, off for players: on here, so what it
  // would show (masked) is seen.
  g.showNetMessages = true;
  ASSERT_TRUE(g.Enter(server.tcpPort(), 100));
  PVPBattle* pvp = g.Pvp();
  ASSERT_NE(pvp, nullptr);
  EXPECT_TRUE(g.Shown("UIBattle/PVPMatchPanel"));

  // Matched: the game's entry is found by its own UID, whatever the order.
  std::optional<protocol::MatchReply> match;
  ASSERT_TRUE(g.StepUntil([&] { return g.s.Hero() && g.Opponent(); }, 15, [&] {
    if (match) return;
    if (auto line = other.Poll()) {
      if (MsgId(*line) == 3) match = protocol::ParseMatchReply(*protocol::ParseMessage(*line));
    }
  }));
  std::string myUid = Prefs::GetString("UID");
  EXPECT_FALSE(myUid.empty()) << "a first start gets an identity and stores it";
  EXPECT_EQ(pvp->UID, myUid);
  game::HeroRagdoll* hero = g.s.Hero();
  NetPlayer* np = g.Opponent();
  EXPECT_EQ(hero->side, SideEnum::RIGHT);
  EXPECT_LT(hero->transform()->parent()->localScale().x, 0.0f) << "mirrored";
  EXPECT_GT(hero->transform()->position().x, 0.0f);
  EXPECT_EQ(np->side, SideEnum::LEFT);
  EXPECT_FALSE(pvp->OtherUID.empty());
  EXPECT_NE(pvp->OtherUID, otherUid) << "the opponent is known by its alias only";
  EXPECT_EQ(hero->maxHealth, 5);
  EXPECT_EQ(np->currentHealth, 5);
  EXPECT_EQ(hero->arrowNum, PVPBattle::kArrows);
  EXPECT_FALSE(hero->IsMyRound) << "nobody's turn before the first round";

  // Ready on both sides; the left side (the other player) has the first round.
  if (!match) {
    ASSERT_TRUE(wait(3));
  }
  other.Send(protocol::Encode(protocol::ReadyRequest{otherUid, pvp->battleId}));
  ASSERT_TRUE(g.StepUntil([&] { return !g.Shown("UIBattle/PVPMatchPanel"); }, 10));
  EXPECT_TRUE(g.Shown("UIBattle/GamePanel/PvpView/MatchRight")) << "the player's side banner";
  ASSERT_TRUE(g.StepUntil([&] { return np->IsMyRound; }, 10));
  EXPECT_FALSE(hero->IsMyRound);
  EXPECT_TRUE(g.s.Find("UIBattle/GamePanel/PvpView/ImageOtherRound")->GetComponent<ui::Image>()->enabled());
  {
    // The round timer stands over the fighter whose turn it is, clear of its head.
    Transform* head = np->transform()->Find("body/head");
    ASSERT_NE(head, nullptr);
    glm::vec2 headAt = glm::vec2(Camera::main()->WorldToScreenPoint(head->position()));
    const float headPx = 0.25f * std::abs(head->lossyScale().y) * 36.0f;
    ui::Rect bubble =
        g.s.Find("UIBattle/GamePanel/PvpView/RoundTimerGroup")->GetComponent<ui::RectTransform>()->ScreenRect();
    EXPECT_NEAR(bubble.center().x, headAt.x, 2.0f);
    EXPECT_GT(bubble.yMin(), headAt.y + headPx);
    EXPECT_LT(bubble.yMin(), headAt.y + headPx + 120.0f) << "still beside its fighter";
  }

  // The other player's aim and shot reach the opponent's fighter.
  protocol::AimRequest aim{protocol::MsgId::Aiming, otherUid, pvp->battleId, 0.8, 30};
  other.Send(protocol::Encode(aim));
  ASSERT_TRUE(g.StepUntil([&] { return std::abs(np->eulerAngles.z - 30.0f) < 1e-3f; }, 5));
  EXPECT_NEAR(np->aimingRate, 0.8f, 1e-4f);
  size_t arrowsBefore = 0;
  for (GameObject* go : World::Current()->objects())
    if (go->GetComponent<Arrow>()) ++arrowsBefore;
  aim.id = protocol::MsgId::Shot;
  other.Send(protocol::Encode(aim));
  auto arrows = [] {
    size_t n = 0;
    for (GameObject* go : World::Current()->objects())
      if (go->GetComponent<Arrow>() && !go->IsDestroyPending()) ++n;
    return n;
  };
  ASSERT_TRUE(g.StepUntil([&] { return arrows() > arrowsBefore; }, 5)) << "the shot is fired";

  // The server hands the next round to the game; its timer counts.
  ASSERT_TRUE(g.StepUntil([&] { return hero->IsMyRound; }, 10));
  EXPECT_FALSE(np->IsMyRound);
  ASSERT_TRUE(g.StepUntil([&] { return pvp->timer > 0 && pvp->timer < 15; }, 5));

  // The game kills the opponent: 25 coins at once, the report, the statistics
  // only after the server's acknowledgement (both sides agree).
  testing::BattleScene::Kill(np);
  EXPECT_EQ(UserData::Instance().coins, 125);
  EXPECT_EQ(Prefs::GetInt("Coins"), 125) << "saved at the moment of credit";
  EXPECT_EQ(UserData::Instance().pvpCount, 0);
  other.Send(protocol::Encode(protocol::PkEndRequest{otherUid, protocol::kPkLost}));
  ASSERT_TRUE(g.StepUntil([&] { return UserData::Instance().pvpCount == 1; }, 10));
  EXPECT_EQ(UserData::Instance().pvpVictory, 1);
  EXPECT_EQ(UserData::Instance().pvpWin, "100.00%");
  ASSERT_TRUE(g.StepUntil([&] { return !pvp->IsConnected; }, 10)) << "closed on the server's 8";
  ASSERT_TRUE(g.StepUntil([&] { return g.Shown("UIBattle/PVPEndPanel"); }, 5));
  EXPECT_EQ(g.s.TextAt("UIBattle/PVPEndPanel/ImageBackground/Image3/TextCoins"),
            "获得金币：<color=#D7DA46FF>25</color>");

  // Neither UID ever shows on the screen's raw-message line or in the game's log.
  bool sawMaskedUid = false;
  for (const std::string& shown : g.shownLines) {
    EXPECT_EQ(shown.find(myUid), std::string::npos) << shown;
    EXPECT_EQ(shown.find(otherUid), std::string::npos) << shown;
    sawMaskedUid = sawMaskedUid || shown.find(R"("UID":"***")") != std::string::npos;
  }
  EXPECT_TRUE(sawMaskedUid) << "the match reply and the round starts are shown, masked";
  for (const auto& entry : logs.Entries()) {
    EXPECT_EQ(entry.message.find(myUid), std::string::npos) << entry.message;
    EXPECT_EQ(entry.message.find(otherUid), std::string::npos) << entry.message;
  }
}

// What a correct server never sends, from a stand-in: an opponent whose hero and
// arrow this game has no rows for, and duel results (11) nobody asked for — before
// the duel, and repeated after the one real acknowledgement.
TEST(PVPBattle, UnknownIdsStillPlaceTheOpponentAndOnlyTheDuelsOwnResultCountsOnce) {
  const std::string uid = "scripted-uid";
  testing::ScriptedPeer peer([&](const std::string& line) -> std::vector<std::string> {
    const std::string unasked = R"({"msgId":11})";
    switch (MsgId(line).value_or(0)) {
      case 1: return {protocol::Encode(protocol::IdReply{uid})};
      case 2: return {protocol::Encode(protocol::LoginReply{uid, "me"}), unasked, unasked, unasked};
      case 3: {
        protocol::MatchReply match{protocol::kMatched, 42, {}};
        match.heros.push_back({"alias", "them", 999, -7, -12, 0});
        match.heros.push_back({uid, "me", 1, 1, 12, 0});
        return {protocol::Encode(match)};
      }
      case 4: return {protocol::Encode(protocol::ReadyReply{}), protocol::Encode(protocol::RoundStart{0, uid})};
      case 11: return {unasked, unasked};
      case 8: return {unasked, protocol::Encode(protocol::BattleEndReply{})};
      default: return {};
    }
  });
  Duel g;
  ASSERT_TRUE(g.Enter(peer.port()));
  PVPBattle* pvp = g.Pvp();
  ASSERT_NE(pvp, nullptr);
  ASSERT_TRUE(g.StepUntil([&] { return g.s.Hero() && g.Opponent(); }, 15)) << "the opponent is placed";
  NetPlayer* np = g.Opponent();
  EXPECT_EQ(np->Data, TableManager::Instance().HeroTable()->FirstRow());
  EXPECT_EQ(np->arrowId, TableManager::Instance().ArrowTable()->FirstRow()->Id);
  EXPECT_EQ(UserData::Instance().pvpCount, 0) << "results before any duel count for nothing";

  ASSERT_TRUE(g.StepUntil([&] { return g.s.Hero()->IsMyRound; }, 10));
  testing::BattleScene::Kill(np);
  ASSERT_TRUE(g.StepUntil([&] { return !pvp->IsConnected; }, 10)) << "closed on the stand-in's 8";
  EXPECT_EQ(UserData::Instance().pvpCount, 1);
  EXPECT_EQ(UserData::Instance().pvpVictory, 1);
  int ends = 0;
  for (const std::string& line : peer.Received()) ends += MsgId(line) == 8;
  EXPECT_EQ(ends, 1) << "one acknowledgement answered, the rest ignored";
}

// The server finds no opponent in time and refuses the match: the duel is played
// offline, and its win is reported over a fresh connection that logs in and sends
// 11 — the statistics change only once the server has acknowledged it.
TEST(PVPBattle, ARefusedMatchIsPlayedOfflineAndItsWinReportedAfterwards) {
  std::string config = ::testing::TempDir() + "/pvp_short_wait.json";
  {
    std::ofstream out(config);
    out << R"({"game": {"matchWaitMs": 300}})";
  }
  qv::testing::ServerProcess server(QV_BINARY_DIR "/quivra-server", {"--config", config});
  ASSERT_TRUE(server.Started()) << server.Error();
  Duel g;
  ASSERT_TRUE(g.Enter(server.tcpPort(), 10));
  PVPBattle* pvp = g.Pvp();
  ASSERT_NE(pvp, nullptr);
  ASSERT_TRUE(g.StepUntil([&] { return pvp->autoPlay && g.s.Hero() && g.Opponent(); }, 15));
  EXPECT_FALSE(pvp->IsConnected) << "closed on the refusal";
  EXPECT_EQ(pvp->OtherNickname.size(), 10u);
  ASSERT_TRUE(g.StepUntil([&] { return g.s.Hero()->IsMyRound; }, 5)) << "the player first";

  testing::BattleScene::Kill(g.Opponent());
  EXPECT_EQ(UserData::Instance().coins, 35) << "25 coins at once";
  EXPECT_EQ(UserData::Instance().pvpCount, 0) << "not before the server's 11";
  ASSERT_TRUE(g.StepUntil([&] { return UserData::Instance().pvpCount == 1; }, 10));
  EXPECT_EQ(UserData::Instance().pvpVictory, 1);
  EXPECT_EQ(UserData::Instance().pvpWin, "100.00%");
}

// The other player, a line client with an identity of its own: it asks for a duel
// before the game does, so it stands on the left and has the first round. Once both
// are ready it shoots in that round, and the game's round comes.
struct LeftOpponent {
  std::unique_ptr<LineClient> line;
  std::string uid;

  std::optional<std::string> WaitFor(int id) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until)
      if (auto got = line->Poll(); got && MsgId(*got) == id) return got;
    return std::nullopt;
  }
  void PlayToTheGamesRound(std::uint16_t port, Duel& g) {
    line = std::make_unique<LineClient>(port);
    line->Send(R"({"msgId":1})");
    auto idLine = WaitFor(1);
    ASSERT_TRUE(idLine);
    uid = protocol::ParseIdReply(*protocol::ParseMessage(*idLine))->uid;
    line->Send(protocol::Encode(protocol::LoginRequest{uid}));
    ASSERT_TRUE(WaitFor(2));
    line->Send(protocol::Encode(protocol::BattleRequest{uid, 1, 1, -12, 0, 12, 0}));
    ASSERT_TRUE(g.Enter(port));
    ASSERT_TRUE(g.StepUntil([&] { return g.s.Hero() && g.Opponent(); }, 15));
    line->Send(protocol::Encode(protocol::ReadyRequest{uid, g.Pvp()->battleId}));
    ASSERT_TRUE(g.StepUntil([&] { return g.Opponent()->IsMyRound; }, 10));
    line->Send(protocol::Encode(protocol::AimRequest{protocol::MsgId::Shot, uid, g.Pvp()->battleId, 0.1, 0}));
    ASSERT_TRUE(g.StepUntil([&] { return g.s.Hero()->IsMyRound; }, 20));
  }
};

// The other player's connection goes mid-duel: the server ends the duel with both
// fighters alive, and the game plays the rest offline, its turn kept.
TEST(PVPBattle, TheOpponentLeavingMidDuelTurnsItIntoAutoPlay) {
  qv::testing::ServerProcess server(QV_BINARY_DIR "/quivra-server", PatientServer());
  ASSERT_TRUE(server.Started()) << server.Error();
  Duel g;
  LeftOpponent other;
  other.PlayToTheGamesRound(server.tcpPort(), g);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  PVPBattle* pvp = g.Pvp();
  ASSERT_TRUE(g.StepUntil([&] { return pvp->timer > 0; }, 5));

  // The server's raw lines carry the opponent's aim: not on a player's screen.
  EXPECT_FALSE(g.Shown("UIBattle/LogText"));
  EXPECT_EQ(g.s.TextAt("UIBattle/LogText"), "");

  other.line.reset();  // gone
  // First the server holds the duel for it: said over the opponent, the clock stopped.
  ASSERT_TRUE(g.StepUntil([&] { return g.Shown("UIBattle/GamePanel/PvpView/OpponentAway"); }, 10));
  EXPECT_EQ(g.s.TextAt("UIBattle/GamePanel/PvpView/OpponentAway/Text"), GamePanel::OpponentAwayText(2));
  int stoppedAt = pvp->timer;
  ASSERT_TRUE(g.StepUntil([&] { return pvp->autoPlay; }, 10));
  EXPECT_EQ(pvp->timer, stoppedAt) << "no timer while the opponent was away";
  EXPECT_FALSE(g.Shown("UIBattle/GamePanel/PvpView/OpponentAway"));
  EXPECT_TRUE(g.s.Hero()->IsMyRound) << "still the player's turn";
  EXPECT_FALSE(g.Opponent()->IsMyRound);
  // Said on screen, not switched silently.
  EXPECT_TRUE(g.Shown("UIBattle/GamePanel/Callout"));
  EXPECT_EQ(g.s.TextAt("UIBattle/GamePanel/Callout"), PVPBattle::kOpponentLeft);
  // Once the turn's time is up, the simulated opponent takes its round.
  ASSERT_TRUE(g.s.StepUntil([&] { return g.Opponent()->IsMyRound; }, 16));
}

// A stand-in server that goes wrong in ways a correct one never does: it stops
// talking without closing (after the duel request, before the ready reply, or
// mid-duel), or floods the channel. The duel never strands the player: it is played
// on offline (the last three as a lost connection), the player's turn kept.
TEST(PVPBattle, ASilentOrFloodingServerSendsTheDuelOffline) {
  enum class Fault { SilentAfterTheRequest, SilentBeforeReady, SilentInTheRound, Flood };
  struct Case {
    const char* what;
    Fault fault;
    const char* logged;
    bool lost;  // taken as a lost connection (the match wait has a deadline of its own)
  };
  const Case cases[] = {
      {"silent after the duel request", Fault::SilentAfterTheRequest, "no match reply", false},
      {"silent before the ready reply", Fault::SilentBeforeReady, "silent for", true},
      {"silent in the round", Fault::SilentInTheRound, "silent for", true},
      {"a flood of timers", Fault::Flood, "not yet read; closing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScriptedPeer peer([&](const std::string& line) -> std::vector<std::string> {
      switch (MsgId(line).value_or(0)) {
        case 1: return {protocol::Encode(protocol::IdReply{"me"})};
        case 2: return {protocol::Encode(protocol::LoginReply{"me", "Me"})};
        case 3:
          if (c.fault == Fault::SilentAfterTheRequest) return {};
          return {protocol::Encode(protocol::MatchReply{
              protocol::kMatched, 7, {{"me", "Me", 1, 1, -10, 0}, {"them", "Them", 1, 1, 10, 0}}})};
        case 4: {
          if (c.fault == Fault::SilentBeforeReady) return {};
          std::vector<std::string> out{protocol::Encode(protocol::ReadyReply{}),
                                       protocol::Encode(protocol::RoundStart{protocol::kRoundStarted, "me"}),
                                       protocol::Encode(protocol::RoundTimer{15})};
          if (c.fault == Fault::Flood)
            for (int i = 0; i < 2000; ++i) out.push_back(protocol::Encode(protocol::RoundTimer{14}));
          return out;
        }
        default: return {};
      }
    });
    testing::SharedLog log;
    Duel g;
    Config::Set("net.matchReplySeconds", 1.5);
    Config::Set("net.readyReplySeconds", 1.5);
    Config::Set("net.duelSilenceSeconds", 1.5);
    Config::Set("net.channelMaxPendingLines", 100);
    // A lost duel tries to rejoin first; this server never answers one.
    Config::Set("net.rejoinSeconds", 1.5);
    ASSERT_TRUE(g.Enter(peer.port()));
    PVPBattle* pvp = g.Pvp();
    ASSERT_NE(pvp, nullptr);
    if (c.fault != Fault::SilentAfterTheRequest) {
      ASSERT_TRUE(g.StepUntil([&] { return g.s.Hero() && g.Opponent(); }, 15));
    }
    if (c.fault == Fault::SilentInTheRound || c.fault == Fault::Flood) {
      ASSERT_TRUE(g.StepUntil(
          [&] { return pvp->autoPlay || (g.s.Hero() && g.s.Hero()->IsMyRound); }, 10));
    }
    ASSERT_TRUE(g.StepUntil([&] { return pvp->autoPlay; }, 10)) << "stranded";
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(log.Contains(PVPBattle::kLossMessage, LogLevel::Error), c.lost);
    EXPECT_FALSE(pvp->IsConnected);
    ASSERT_TRUE(g.StepUntil(
        [&] { return !g.Shown("UIBattle/PVPMatchPanel") && g.s.Hero() && g.Opponent(); }, 5));
    EXPECT_TRUE(g.s.Hero()->IsMyRound) << "the player's turn, offline as online";
    EXPECT_FALSE(g.Opponent()->IsMyRound);
  }
}

// The body of a plain HTTP/1.0 GET to the server's web side (it closes when done).
std::string HttpGet(std::uint16_t port, const std::string& target) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
      char chunk[4096];
      for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, size_t(n));
    }
  }
  ::close(fd);
  auto body = reply.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// The other player walks out after the game's shot, as one closing the app to escape
// a loss would: the game plays on offline, wins, and reports over a fresh connection
// (11, then 8 naming the battle); the server counts the win for the game.
TEST(PVPBattle, AWalkOutDoesNotEscapeTheLoss) {
  qv::testing::ServerProcess server(QV_BINARY_DIR "/quivra-server", PatientServer());
  ASSERT_TRUE(server.Started()) << server.Error();
  Duel g;
  LeftOpponent other;
  other.PlayToTheGamesRound(server.tcpPort(), g);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  PVPBattle* pvp = g.Pvp();
  pvp->DOShot(0.9f, 30.0f);  // what the hero's shot hook calls
  ASSERT_TRUE(other.WaitFor(7)) << "the game's shot is relayed";

  other.line.reset();  // the app is closed
  ASSERT_TRUE(g.StepUntil([&] { return pvp->autoPlay; }, 10));
  testing::BattleScene::Kill(g.Opponent());
  ASSERT_TRUE(g.StepUntil([&] { return UserData::Instance().pvpCount == 1 && !pvp->IsConnected; }, 20))
      << "reported and acknowledged over a fresh connection";
  std::string myUid = Prefs::GetString("UID");
  std::string ranking;
  auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until && ranking.find("\"pkVictory\":1") == std::string::npos)
    ranking = HttpGet(server.httpPort(), "/game-api/api/rank/pk/" + myUid + "/30");
  auto reply = nlohmann::json::parse(ranking, nullptr, false);
  ASSERT_TRUE(reply.is_object()) << ranking;
  const auto& mine = reply["data"]["myRank"];
  ASSERT_TRUE(mine.is_object()) << ranking;
  EXPECT_EQ(mine["pkVictory"], 1);
  EXPECT_EQ(mine["pkCount"], 1);
  EXPECT_EQ(reply["data"]["rankList"].size(), 2u) << "the walker's loss is counted too";
}

size_t LiveArrows() {
  size_t n = 0;
  for (GameObject* go : World::Current()->objects())
    if (go->GetComponent<Arrow>() && !go->IsDestroyPending()) ++n;
  return n;
}

// A port nothing listens on: bind one, then close it.
int DeadPort() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(probe);
  return ntohs(a.sin_port);
}

// The player holds a full draw while the 15 s run out: the turn goes, and with it
// the draw — no circles, line or preview through the opponent's round, and letting
// go afterwards looses nothing.
TEST(PVPBattle, ADrawHeldPastTheTurnIsPutDown) {
  Duel g;
  ASSERT_TRUE(g.Enter(DeadPort()));
  PVPBattle* pvp = g.Pvp();
  ASSERT_TRUE(g.s.StepUntil([&] { return g.s.Hero() && g.s.Hero()->IsMyRound; }, pvp->connectDeadline + 5));
  game::HeroRagdoll* hero = g.s.Hero();
  AimingLine* preview = nullptr;
  for (GameObject* go : World::Current()->objects())
    if (auto* a = go->GetComponent<AimingLine>(); a && !go->IsDestroyPending()) preview = a;
  ASSERT_NE(preview, nullptr);

  const glm::vec2 from{960, 540};
  g.s.game().PointerDown(from);
  g.s.game().PointerMove(from + glm::vec2(-6 * 36, 0));
  g.s.StepSeconds(2.0f);
  ASSERT_GT(hero->aimingRate, AimingLine::kMinRate);
  ASSERT_TRUE(hero->touchCircleBegin->activeSelf());
  ASSERT_GT(preview->line->positionCount(), 0);

  ASSERT_TRUE(g.s.StepUntil([&] { return !hero->IsMyRound; }, float(PVPBattle::kOfflineRound)));
  g.s.StepSeconds(0.1f);
  EXPECT_EQ(hero->aimingRate, 0.0f);
  EXPECT_FALSE(hero->touchCircleBegin->activeSelf());
  EXPECT_FALSE(hero->touchCircleEnd->activeSelf());
  EXPECT_EQ(preview->line->positionCount(), 0);

  size_t arrows = LiveArrows();
  g.s.game().PointerUp(from + glm::vec2(-6 * 36, 0));
  g.s.StepSeconds(0.1f);
  EXPECT_EQ(LiveArrows(), arrows) << "nothing loosed";
}

// No server at the address: after the connect deadline the duel is offline —
// a simulated opponent named by a random id with the player's own hero and
// arrow, the player's round first on a local 15 s clock. A shot at second 4
// cancels the deadline and the opponent's round comes 2 s later.
TEST(PVPBattle, NoServerPlaysOfflineWithTheSimulatedOpponent) {
  Duel g;
  ASSERT_TRUE(g.Enter(DeadPort(), 100));
  PVPBattle* pvp = g.Pvp();
  ASSERT_NE(pvp, nullptr);
  EXPECT_TRUE(g.Shown("UIBattle/PVPMatchPanel"));
  // Game time alone: nothing answers, so no wall time is needed.
  ASSERT_TRUE(g.s.StepUntil([&] { return g.s.Hero() && g.Opponent(); }, pvp->connectDeadline + 2));
  EXPECT_TRUE(pvp->autoPlay);
  EXPECT_EQ(pvp->OtherUID.size(), 10u);
  EXPECT_EQ(pvp->OtherNickname, pvp->OtherUID);
  NetPlayer* np = g.Opponent();
  EXPECT_EQ(np->Data->Id, 1) << "the player's own hero";
  EXPECT_EQ(np->arrowId, 1);
  EXPECT_EQ(g.s.TextAt("UIBattle/PVPMatchPanel/Player2/Name/Text"), pvp->OtherUID);
  ASSERT_TRUE(g.s.StepUntil([&] { return !g.Shown("UIBattle/PVPMatchPanel"); }, 3));
  game::HeroRagdoll* hero = g.s.Hero();
  EXPECT_TRUE(hero->IsMyRound) << "the player first";
  EXPECT_FALSE(np->IsMyRound);

  g.s.StepSeconds(4.0f);
  ASSERT_TRUE(hero->IsMyRound);
  pvp->DOShot(1.0f, 20.0f);  // what the hero's shot hook calls
  EXPECT_FALSE(hero->IsMyRound);
  g.s.StepSeconds(1.9f);
  EXPECT_FALSE(np->IsMyRound);
  g.s.StepSeconds(0.2f);
  EXPECT_TRUE(np->IsMyRound) << "2 s after the shot, not at second 15";
  g.s.StepSeconds(15.0f - 6.1f + 1.0f);
  // The 15 s deadline was cancelled: the opponent's think and shot set the pace.
  ASSERT_TRUE(g.s.StepUntil([&] { return hero->IsMyRound; }, 10));

  // An offline win pays at once; with no server to report to, the statistics stay.
  testing::BattleScene::Kill(np);
  EXPECT_EQ(UserData::Instance().coins, 125);
  EXPECT_EQ(Prefs::GetInt("Coins"), 125);
  g.s.StepSeconds(1.0f);
  EXPECT_TRUE(g.Shown("UIBattle/PVPEndPanel"));
  EXPECT_EQ(UserData::Instance().pvpCount, 0);
  EXPECT_FALSE(pvp->autoPlay) << "reconnecting to report";
}

}  // namespace
}  // namespace qv::game
