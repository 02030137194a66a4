// The host's answers reach the scene through the inbox: posted from the host's own
// thread, delivered by the bridge on the main thread at its next frame, in order, to the
// named object through SendMessage; strays are logged and dropped.
#include "game/platform/host_inbox.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"

namespace qv::game {
namespace {

class InboxProbe : public Component {
  QV_COMPONENT(InboxProbe)

 public:
  std::vector<std::string> heard;
  std::vector<std::thread::id> threads;
  void Hear(const std::string& text) {
    heard.push_back(text);
    threads.push_back(std::this_thread::get_id());
    // Posting from inside a delivery lets a test check that the running delivery does not pick up
    // the new message as well.
    if (text == "again") HostInbox::Post("Probe", "Hear", "next frame");
  }
  // SendMessage finds methods by the names added here. Only "Hear" is known, so any other name
  // counts as a stray.
  static void RegisterMessages(MessageTable<InboxProbe>& m) { m.Add("Hear", &InboxProbe::Hear); }
};
const ComponentRegistrar<InboxProbe> kInboxProbeRegistrar{};

class HostInboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.ok());
    SDK::ResetState();
    // The SDK component is the bridge that empties the inbox each frame; without it, posted
    // messages would stay queued. Object names matter too, since a post is addressed by name.
    GameObject::Create("SDK")->AddComponent<SDK>();
    probe = GameObject::Create("Probe")->AddComponent<InboxProbe>();
    game.Step();
  }
  void TearDown() override {
    // The SDK's state and UserData are shared by the whole process, so they are cleared here to
    // keep one test's coins or messages from reaching the next.
    SDK::ResetState();
    UserData::Instance().Reset();
  }
  HeadlessDriver game;
  Handle<InboxProbe> probe;
};

TEST_F(HostInboxTest, AnswersFromAnotherThreadArriveInOrderOnTheMainThreadNextFrame) {
  std::thread host([] {
    for (const char* text : {"1", "2", "3"}) HostInbox::Post("Probe", "Hear", text);
  });
  // Joining first means all three posts are done, so the count of 3 below does not depend on
  // timing.
  host.join();
  EXPECT_TRUE(probe->heard.empty()) << "queued only";
  EXPECT_EQ(HostInbox::Pending(), 3u);
  game.Step();
  EXPECT_EQ(probe->heard, (std::vector<std::string>{"1", "2", "3"}));
  for (std::thread::id id : probe->threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(HostInbox::Pending(), 0u);
}

TEST_F(HostInboxTest, StraysAreLoggedAndDroppedAndTheRestStillArrive) {
  LogCapture log;
  HostInbox::Post("NoSuchObject", "Hear", "lost");
  HostInbox::Post("Probe", "NoSuchMethod", "lost too");
  // Posted last, so it arrives only if the two strays before it did not stop the delivery.
  HostInbox::Post("Probe", "Hear", "kept");
  game.Step();
  EXPECT_EQ(probe->heard, (std::vector<std::string>{"kept"}));
  EXPECT_TRUE(log.Contains("'NoSuchObject': no such object", LogLevel::Warning));
  EXPECT_TRUE(log.Contains("NoSuchMethod for 'Probe'", LogLevel::Warning));
  EXPECT_EQ(HostInbox::Pending(), 0u);
}

TEST_F(HostInboxTest, WhatADeliveredMessagePostsWaitsForTheNextFrame) {
  HostInbox::Post("Probe", "Hear", "again");
  game.Step();
  EXPECT_EQ(probe->heard, (std::vector<std::string>{"again"}));
  game.Step();
  EXPECT_EQ(probe->heard, (std::vector<std::string>{"again", "next frame"}));
}

// The real answer of a purchase: "BuySuccess" with the product id to the bridge.
TEST_F(HostInboxTest, APurchaseAnswerReachesTheBridge) {
  // Saved values go first, so LoadData cannot bring back coins from an earlier test.
  Prefs::DeleteAll();
  UserData::Instance().Reset();
  UserData::Instance().LoadData();
  UserData::Instance().coins = 10;
  HostInbox::Post("SDK", "BuySuccess", "3");
  game.Step();
  // Product "3" adds 300 coins: 10 + 300 = 310. The total is also saved within the same step; the
  // default of -1 would show a missing key.
  EXPECT_EQ(UserData::Instance().coins, 310);
  EXPECT_EQ(Prefs::GetInt("Coins", -1), 310);
}

}  // namespace
}  // namespace qv::game
