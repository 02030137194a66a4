// The endless mode through the real "Battle" scene, its channel against a scripted
// game server: the row for a score, a kill's score and coins, the login exchange,
// the best score posted at a death and the channel closed after its acknowledgement.
#include "game/battle/endless_battle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "engine/core/config.h"
#include "engine/core/prefs.h"
#include "game/data/endless_row.h"
#include "tests/game/modes/modes_scene.h"
#include "tests/game/net/scripted_peer.h"
#include "tests/support/server_process.h"

namespace qv::game {
namespace {

using testing::FixtureTables;
using testing::ModesScene;
using testing::ScriptedPeer;
using testing::SharedLog;
using testing::StepUntilReal;

// Ten endless rows, each with one enemy: row k sends enemy 2 (the recruit, worth
// Score 2 and Coins 3 here) within a narrow zone on the right.
FixtureTables TenRows() {
  std::vector<std::string> endless;
  for (int id = 1; id <= 10; ++id)
    endless.push_back(std::to_string(id) + ",第" + std::to_string(id) + "段,2,8;-2.5;1;0.5,");
  std::ifstream shipped(std::string(QV_SOURCE_DIR) + "/content/tables/EnemyTable.csv");
  std::vector<std::string> enemies;
  std::string line;
  for (int i = 0; std::getline(shipped, line); ++i) {
    if (i < 3) continue;
    if (line.rfind("2,", 0) == 0) line = "2,新兵,测试用,Prefab/Enemy2,4,2,5,3,900,-1,3,2,";
    enemies.push_back(line);
  }
  return FixtureTables().Add("EndlessTable", endless).Add("EnemyTable", enemies);
}

class EndlessScene : public ModesScene {
 public:
  using ModesScene::ModesScene;

  /// Points the game server at `port`, stores `uid` (none when empty), opens ENDLESS.
  bool EnterEndless(int port, const std::string& uid, int bestScore = 0) {
    return Enter([&](UserData& u) {
      Config::Set("net.gameServerHost", "127.0.0.1");
      Config::Set("net.gameServerPort", port);
      if (uid.empty())
        Prefs::DeleteKey("UID");
      else
        Prefs::SetString("UID", uid);
      u.mode = BattleMode::ENDLESS;
      u.bestScore = bestScore;
      PreloadEndlessEnemies();
    });
  }
  EndlessBattle* Endless() const { return dynamic_cast<EndlessBattle*>(Battle()); }
  std::vector<EnemyRagdoll*> Standing() const {
    std::vector<EnemyRagdoll*> out;
    if (game::Battle* b = Battle())
      for (const auto& h : b->EnemyList)
        if (EnemyRagdoll* e = h.Get(); e && !e->IsDead) out.push_back(e);
    return out;
  }

 private:
  void PreloadEndlessEnemies() {
    TableManager& tables = TableManager::Instance();
    std::set<std::string> prefabs;
    for (const EndlessRow* row : tables.EndlessTable()->GetRows())
      for (int id : row->EnemyList)
        if (const EnemyRow* e = tables.EnemyTable()->GetRow(id)) {
          prefabs.insert(e->Prefab);
          if (const ArrowRow* a = tables.ArrowTable()->GetRow(e->ArrowId))
            prefabs.insert(a->Prefab);
        }
    int waiting = 0;
    for (const std::string& p : prefabs) {
      ++waiting;
      ResManager::Instance()->LoadAsync(p, AssetType::Of<Prefab>(),
                                        [&waiting](std::shared_ptr<Asset>) { --waiting; });
    }
    StepUntilReal(game(), [&] { return waiting == 0; });
    EXPECT_EQ(waiting, 0);
  }
};

// Answers the login exchange; "9" gets the acknowledgement.
std::vector<std::string> GameServer(const std::string& line) {
  auto m = nlohmann::json::parse(line);
  switch (m.value("msgId", 0)) {
    case 1: return {R"({"msgId":1,"UID":"100042"})"};
    case 2: return {R"({"msgId":2,"UID":")" + m.value("UID", "") + R"(","nickname":"无名弓手"})"};
    case 9: return {R"({"msgId":9,"state":1})"};
    default: return {};
  }
}

TEST(EndlessBattle, TheRowFollowsTheScore) {
  ModesScene s(TenRows());
  ASSERT_TRUE(s.Boot());
  ASSERT_EQ(TableManager::Instance().EndlessTable()->RowCount(), 10);
  const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {8, 9}, {9, 10}, {10, 10}, {57, 10}};
  for (auto [score, id] : cases) {
    const EndlessRow* row = EndlessBattle::RowForScore(score);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Id, id) << "score " << score;
  }
}

TEST(EndlessBattle, AFirstRunLogsInKillsPayAtOnceAndADeathPostsTheBest) {
  ScriptedPeer server(GameServer);
  EndlessScene s(TenRows());
  SharedLog log;
  ASSERT_TRUE(s.EnterEndless(server.port(), "", /*bestScore=*/20));
  EndlessBattle* endless = s.Endless();
  ASSERT_NE(endless, nullptr);

  // No stored id: one is asked for, then the login with it; both are stored.
  ASSERT_TRUE(StepUntilReal(s.game(), [&] { return Prefs::GetString("NICKNAME") == "无名弓手"; }));
  EXPECT_EQ(Prefs::GetString("UID"), "100042");
  EXPECT_EQ(endless->UIDLogin, "100042");
  EXPECT_EQ(server.Received(),
            (std::vector<std::string>{R"({"msgId":1})", R"({"msgId":2,"UID":"100042"})"}));
  // The id is the player's credential: the log shows the message, not the id.
  EXPECT_TRUE(log.Contains(R"([SEND]EndlessLogin {"msgId":2,"UID":"***"})"));
  EXPECT_FALSE(log.Contains("100042"));
  EXPECT_TRUE(log.Contains("[RECV]Endless {\"msgId\":2,"));

  // Unlimited arrows, the block out of sight, one enemy of the first row.
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && !s.Standing().empty(); }, 3.0f));
  EXPECT_EQ(s.Hud()->arrowsText->text, "∞");
  EXPECT_EQ(s.Hero()->transform()->parent()->position(), glm::vec3(-10, -2, 0));
  EXPECT_EQ(s.Find("Block")->transform()->position(), glm::vec3(0, -100, 0));
  ASSERT_EQ(s.Standing().size(), 1u);

  // A kill: score 2 on the HUD and 3 coins in the saved profile at once; the next
  // enemy no sooner than 2 s later.
  int coinsBefore = UserData::Instance().coins;
  ModesScene::Kill(s.Standing().front());
  EXPECT_EQ(endless->score, 2);
  EXPECT_EQ(s.Hud()->scoreText->text, "2");
  EXPECT_EQ(UserData::Instance().coins, coinsBefore + 3);
  EXPECT_EQ(Prefs::GetInt("Coins"), coinsBefore + 3);
  s.StepSeconds(1.9f);
  EXPECT_TRUE(s.Standing().empty());
  ASSERT_TRUE(s.StepUntil([&] { return s.Standing().size() == 1; }, 0.5f));

  // A death at score 12 with a stored best of 20 posts 20, then the result screen.
  endless->score = 2;
  ModesScene::Kill(s.Hero());
  ASSERT_TRUE(StepUntilReal(s.game(), [&] { return server.Received().size() == 3; }));
  EXPECT_EQ(server.Received().back(), R"({"msgId":9,"UID":"100042","score":20})");
  // The acknowledgement closes the channel.
  ASSERT_TRUE(StepUntilReal(s.game(), [&] { return server.Closed() == 1; }));
  EXPECT_FALSE(endless->IsConnected);
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/EndlessEndPanel"); }, 2.5f));
  EXPECT_EQ(UserData::Instance().bestScore, 20);
  EXPECT_EQ(endless->coins, 3);
}

TEST(EndlessBattle, AStoredIdLogsInAtOnceAndALostServerIsLoggedOnce) {
  // The server answers the login and hangs up.
  ScriptedPeer server([](const std::string& line) {
    auto replies = GameServer(line);
    replies.push_back("<close>");
    return replies;
  });
  EndlessScene s(TenRows());
  SharedLog log;
  ASSERT_TRUE(s.EnterEndless(server.port(), "555"));
  ASSERT_TRUE(StepUntilReal(s.game(), [&] { return server.Closed() == 1; }));
  ASSERT_TRUE(StepUntilReal(s.game(), [&] { return log.Contains(EndlessBattle::kLossMessage); }));
  s.StepSeconds(2.0f);  // a hundred physics steps with the flag still set
  EXPECT_EQ(log.Count(EndlessBattle::kLossMessage, LogLevel::Error), 1);
  EXPECT_EQ(server.Received(), std::vector<std::string>{R"({"msgId":2,"UID":"555"})"});
  // The play goes on regardless.
  EXPECT_FALSE(s.Endless()->gameOver);
}

TEST(EndlessBattle, NoServerPlaysOnAndAReviveKeepsTheRun) {
  std::uint16_t port;
  {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = a.local_endpoint().port();
  }
  EndlessScene s(TenRows());
  ASSERT_TRUE(s.EnterEndless(port, ""));
  EndlessBattle* endless = s.Endless();
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && s.Standing().size() == 1; }, 3.0f));
  ModesScene::Kill(s.Standing().front());
  // A new best is stored with the kill that made it, before any result screen.
  EXPECT_EQ(Prefs::GetInt("BestScore"), 2);
  ASSERT_TRUE(s.StepUntil([&] { return s.Standing().size() == 1; }, 2.5f));
  EnemyRagdoll* second = s.Standing().front();
  ModesScene::Kill(s.Hero());
  ASSERT_TRUE(s.StepUntil([&] { return s.Shown("UIBattle/EndlessEndPanel"); }, 2.5f));
  EXPECT_EQ(UserData::Instance().bestScore, 2);
  const std::string board = "UIBattle/EndlessEndPanel/ImageBackground";
  EXPECT_EQ(s.TextAt(board + "/Image2/TextBest"), "历史最高: <color=#00EEEE>2</color>");
  EXPECT_TRUE(s.Shown(board + "/Image2/NewRecord"));
  EXPECT_FALSE(endless->IsConnected);

  s.Battle()->Relive();
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() && !s.Hero()->IsDead; }, 1.0f));
  EXPECT_FALSE(endless->gameOver);
  EXPECT_EQ(endless->score, 2);
  EXPECT_EQ(endless->coins, 3);
  ASSERT_EQ(s.Standing().size(), 1u);
  EXPECT_EQ(s.Standing().front(), second);
  EXPECT_EQ(s.Hud()->arrowsText->text, "∞");
}

// The web side's endless ranking for `uid`, as a plain HTTP/1.1 GET.
nlohmann::json RankingOf(std::uint16_t httpPort, const std::string& uid) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), httpPort});
  std::string request = "GET /game-api/api/rank/score/" + uid +
                        "/30 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  asio::write(socket, asio::buffer(request));
  std::string reply;
  char buf[4096];
  std::error_code ec;
  while (!ec) reply.append(buf, socket.read_some(asio::buffer(buf), ec));
  auto body = reply.find("\r\n\r\n");
  return body == std::string::npos ? nlohmann::json()
                                   : nlohmann::json::parse(reply.substr(body + 4), nullptr, false);
}

TEST(EndlessBattle, TheBestScoreReachesTheRealServer) {
  qv::testing::ServerProcess server(QV_BINARY_DIR "/quivra-server");
  ASSERT_TRUE(server.Started()) << server.Error();
  EndlessScene s(TenRows());
  // The profile's best (3) is posted, not the run's 2; the server takes it at its
  // shipped settings, which allow one kill's worth as a run starts.
  ASSERT_TRUE(s.EnterEndless(server.tcpPort(), "", /*bestScore=*/3));
  EndlessBattle* endless = s.Endless();
  ASSERT_TRUE(StepUntilReal(s.game(), [] { return !Prefs::GetString("NICKNAME").empty(); }))
      << server.LogText();
  std::string uid = Prefs::GetString("UID");
  ASSERT_TRUE(s.StepUntil([&] { return s.Hero() != nullptr; }, 1.0f));

  endless->score = 2;
  ModesScene::Kill(s.Hero());
  // The acknowledgement closes the channel; by then the server holds the best.
  ASSERT_TRUE(StepUntilReal(s.game(), [&] {
    return !endless->IsConnected && endless->EndlessSocket &&
           !endless->EndlessSocket->IsConnected();
  })) << server.LogText();
  nlohmann::json ranking = RankingOf(server.httpPort(), uid);
  ASSERT_TRUE(ranking.contains("data")) << ranking.dump();
  EXPECT_EQ(ranking["data"]["myRank"]["score"], 3) << ranking.dump();
}

}  // namespace
}  // namespace qv::game
