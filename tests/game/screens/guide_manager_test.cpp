// The tutorial guide over the real menu scene, its identity exchange against a
// scripted game server: a fresh install follows the five panels into a battle and
// gets an id and a nickname; a returning player sees no panel but still logs in,
// once per run however often the menu opens.
#include "game/screens/guide_manager.h"

#include <gtest/gtest.h>

#include "engine/core/config.h"
#include "engine/core/input.h"
#include "tests/game/menu/menu_fixture.h"
#include "tests/game/net/scripted_peer.h"
#include "tests/support/server_process.h"

namespace qv::game::menu_test {
namespace {

using testing::ScriptedPeer;
using testing::SharedLog;
using testing::StepUntilReal;

std::vector<std::string> GameServer(const std::string& line) {
  auto m = nlohmann::json::parse(line);
  switch (m.value("msgId", 0)) {
    case 1: return {R"({"msgId":1,"UID":"100042"})"};
    case 2: return {R"({"msgId":2,"UID":")" + m.value("UID", "") + R"(","nickname":"无名弓手"})"};
    default: return {};
  }
}

class GuideTest : public MenuTest {
 protected:
  /// Boots with the tutorial's progress as given ("guide" absent for a fresh install)
  /// and the game server at `port`.
  void BootFor(std::uint16_t port, std::optional<int> guide, const std::string& uid = "") {
    HeadlessDriver::Options o = Options();
    std::erase_if(o.setInts, [](const auto& kv) { return kv.first == "guide"; });
    if (guide) o.setInts.emplace_back("guide", *guide);
    if (!uid.empty()) o.setTexts.emplace_back("UID", uid);
    Boot(std::move(o));
    Config::Set("net.gameServerHost", "127.0.0.1");
    Config::Set("net.gameServerPort", int(port));
  }
  std::string Panel(int n) const { return "GuideManager/GuidePanel" + std::to_string(n); }
  bool PanelShown(int n) const {
    GameObject* go = game->Find(Panel(n));
    return go && go->activeInHierarchy();
  }
  int PanelsShown() const {
    int shown = 0;
    for (int n = 1; n <= 5; ++n) shown += PanelShown(n);
    return shown;
  }
  void Confirm(int n) {
    GameObject* go = game->Find(Panel(n) + "/QueDingButton");
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(go->activeInHierarchy()) << Panel(n) << " is hidden";
    game->Tap(go->GetComponent<ui::RectTransform>()->ScreenCenter());
    game->Step();
  }
  bool InScene(const char* name) {
    return WaitFor([&] { return SceneManager::GetActiveScene().name == name; });
  }
};

TEST_F(GuideTest, AFreshInstallFollowsTheFivePanelsIntoABattleAndGetsAnIdentity) {
  ScriptedPeer server(GameServer);
  BootFor(server.port(), std::nullopt);
  OpenMenu();
  ASSERT_NE(GuideManager::Instance(), nullptr);
  EXPECT_FALSE(GuideManager::Instance()->deleteData);  // off in the shipped layout
  EXPECT_TRUE(PanelShown(1));
  EXPECT_EQ(PanelsShown(), 1);

  // No stored id: the request, then the login with the id received; both stored
  // and committed, the channel closed.
  ASSERT_TRUE(StepUntilReal(*game, [&] { return server.Closed() == 1; }));
  EXPECT_EQ(server.Received(),
            (std::vector<std::string>{R"({"msgId":1})", R"({"msgId":2,"UID":"100042"})"}));
  EXPECT_EQ(Prefs::GetString("UID"), "100042");
  EXPECT_EQ(Prefs::GetString("NICKNAME"), "无名弓手");
  EXPECT_FALSE(GuideManager::Instance()->IsConnected);
  game->Step();
  EXPECT_EQ(TextOf("MenuPanel/Roof/nickName/Text"), "无名弓手") << "the bar follows the login";

  // The back key opens nothing under a tutorial panel, where it could not be pressed.
  game->Key(KeyCode::Escape);
  game->Step();
  EXPECT_FALSE(Shown("QuitPanel"));
  EXPECT_TRUE(PanelShown(1));

  // Each confirm takes the menu one step on; the hole's control is what it opened.
  const char* opened[] = {"MenuPanel", "LevelPanel", "HeroPanel", "ArrowPanel"};
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    // A tap outside the confirm button (here: the dim's corner) changes nothing.
    game->Tap({5.0f, 5.0f});
    game->Step();
    EXPECT_TRUE(PanelShown(n));
    Confirm(n);
    ASSERT_TRUE(WaitFor([&] { return Shown(opened[n - 1]); }));
    EXPECT_TRUE(PanelShown(n + 1));
    EXPECT_EQ(PanelsShown(), 1);
    EXPECT_EQ(Prefs::GetInt("guide"), n + 1 == 5 ? 1 : 0);
  }
  Confirm(5);
  ASSERT_TRUE(InScene("Battle"));
  EXPECT_EQ(PanelsShown(), 0);
  EXPECT_EQ(Prefs::GetInt("guide"), 1);
  // The guide lives on beside the battle, with nothing to show.
  EXPECT_NE(GuideManager::Instance(), nullptr);
}

TEST_F(GuideTest, AReturningPlayerSeesNoPanelAndLogsInOncePerRun) {
  ScriptedPeer server(GameServer);
  BootFor(server.port(), 1, "555");
  OpenMenu();
  EXPECT_EQ(PanelsShown(), 0);
  ASSERT_TRUE(StepUntilReal(*game, [&] { return server.Closed() == 1; }));
  EXPECT_EQ(server.Received(), std::vector<std::string>{R"({"msgId":2,"UID":"555"})"});
  EXPECT_EQ(Prefs::GetString("NICKNAME"), "无名弓手");

  // The menu again (back from a battle): its copy of the guide goes, nothing restarts.
  GuideManager* first = GuideManager::Instance();
  OpenMenu();
  game->Step(3);
  EXPECT_EQ(GuideManager::Instance(), first);
  int guides = 0;
  for (GameObject* go : World::Current()->objects())
    if (!go->IsDestroyPending() && go->GetComponent<GuideManager>()) ++guides;
  EXPECT_EQ(guides, 1);
  StepUntilReal(
      *game, [] { return false; }, 0.3);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(PanelsShown(), 0);
}

TEST_F(GuideTest, AServerThatHangsUpIsLoggedOnce) {
  ScriptedPeer server([](const std::string&) { return std::vector<std::string>{"<close>"}; });
  SharedLog log;
  BootFor(server.port(), 1, "555");
  OpenMenu();
  ASSERT_TRUE(StepUntilReal(*game, [&] { return log.Contains(GuideManager::kLossMessage); }));
  game->StepSeconds(2.0f);
  EXPECT_EQ(log.Count(GuideManager::kLossMessage, LogLevel::Error), 1);
  EXPECT_EQ(Prefs::GetString("UID"), "555");
}

TEST_F(GuideTest, TheRealServerHandsOutAnIdentityThatTheNextStartLogsInWith) {
  qv::testing::ServerProcess server(QV_BINARY_DIR "/quivra-server");
  ASSERT_TRUE(server.Started()) << server.Error();

  BootFor(server.tcpPort(), std::nullopt);
  OpenMenu();
  ASSERT_TRUE(StepUntilReal(*game, [] { return !Prefs::GetString("NICKNAME").empty(); }))
      << server.LogText();
  std::string uid = Prefs::GetString("UID"), nickname = Prefs::GetString("NICKNAME");
  EXPECT_FALSE(uid.empty());
  EXPECT_FALSE(GuideManager::Instance()->IsConnected);

  // The next start, on another profile holding that id: a login, the same nickname back.
  game.reset();
  Fresh();
  SharedLog log;
  BootFor(server.tcpPort(), 1, uid);
  OpenMenu();
  ASSERT_TRUE(StepUntilReal(*game, [&] { return log.Contains("[RECV]UILogin {\"msgId\":2"); }))
      << server.LogText();
  EXPECT_FALSE(log.Contains("[RECV]UILogin {\"msgId\":1"));
  EXPECT_EQ(Prefs::GetString("UID"), uid);
  EXPECT_EQ(Prefs::GetString("NICKNAME"), nickname);
}

}  // namespace
}  // namespace qv::game::menu_test
