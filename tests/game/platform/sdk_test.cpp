// The ads and payment bridge through its real component in a headless world: the reward
// table off Android, rewards routed by mode to screens found by type name, the
// purchase's message object, coins credited but not saved surviving the next reward,
// and which requests an Android host receives.
#include "game/platform/sdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "game/data/user_data.h"
#include "game/screens/level_end_panel.h"

namespace qv::game {
namespace {

// ---- stand-ins for the screens rewards go to --------------------------------------
// Registered under the screens' type names while the game has no class of that name:
// a name belongs to one class, so once a real screen exists its own tests cover it.

struct Heard {
  std::string type;
  std::string method;
  std::string object;
  int coins;        // in memory when the call came
  int storedCoins;  // in the store when the call came
};
std::vector<Heard>& HeardCalls() {
  static std::vector<Heard> calls;
  return calls;
}

class StandIn : public Component {
 public:
  std::string typeName;
  const char* TypeName() const override { return typeName.c_str(); }
};

const std::vector<std::pair<std::string, std::vector<std::string>>>& Screens() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> screens = {
      {"LevelEndPanel", {"SDKchangeShowAddcoins", "SDKchangeShowAddArrow", "SDKchangeReliveforAD"}},
      {"EndlessEndPanel", {"SDKchangeShowAddcoins", "SDKchangeEndlessReliveforAD"}},
      {"PVPEndPanel", {"SDKchangeShowAddcoins"}},
      {"HunterEndPanel", {"SDKchangeShowAddcoins"}},
      {"AppleEndPanel", {"SDKchangeShowAddcoins"}},
      {"UIStart", {"addGoldForGift1", "messagePaneladdGold_10"}},
      {"SignView", {"SDKchangeShowAddcoins"}},
      {"SdkTestShop", {"BuySuccess"}},
  };
  return screens;
}

const std::set<std::string>& StandIns() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    for (const auto& screen : Screens()) {
      const std::string& type = screen.first;
      if (ComponentRegistry::Find(type)) continue;
      ComponentType t;
      t.name = type;
      t.create = [type]() -> std::unique_ptr<Component> {
        auto c = std::make_unique<StandIn>();
        c->typeName = type;
        return c;
      };
      for (const std::string& m : screen.second)
        t.messages[m] = [type, m](Component& c, const std::string&) {
          HeardCalls().push_back({type, m, c.gameObject()->name, UserData::Instance().coins,
                                  Prefs::GetInt("Coins", -1)});
        };
      ComponentRegistry::Register(std::move(t));
      out.insert(type);
    }
    return out;
  }();
  return names;
}

bool HasStandIn(const std::string& type) { return StandIns().count(type) > 0; }

// ---- a host that records requests, posing as Android ------------------------------

struct HostCall {
  std::string method;
  std::optional<int> arg;
  bool instance = false;
  bool operator==(const HostCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const HostCall& c) {
  os << (c.instance ? "activity." : "") << c.method << "(";
  if (c.arg) os << *c.arg;
  return os << ")";
}

class RecordingHost : public PlatformHost {
 public:
  RecordingHost(std::vector<HostCall>& calls, int& fetches) : calls_(calls), fetches_(fetches) {}
  bool IsAndroid() const override { return true; }
  void FetchActivity() override { ++fetches_; }
  void CallStatic(std::string_view method, std::optional<int> arg) override {
    calls_.push_back({std::string(method), arg, false});
  }
  void CallInstance(std::string_view method, int arg) override {
    calls_.push_back({std::string(method), arg, true});
  }

 private:
  std::vector<HostCall>& calls_;
  int& fetches_;
};

// ---- fixture -----------------------------------------------------------------------

HeadlessDriver::Options DriverOptions() {
  HeadlessDriver::Options o;
  o.frontRoots = {std::filesystem::path(QV_SOURCE_DIR) / "tests/game/platform/fixtures"};
  return o;
}

class SdkTest : public ::testing::Test {
 protected:
  SdkTest() : game(DriverOptions()) {}

  void SetUp() override {
    ASSERT_TRUE(game.ok());
    StandIns();
    SDK::ResetState();
    HeardCalls().clear();
    InstallHost();
    FreshProfile(100);
    bridge = GameObject::Create("SDK");
    bridge->AddComponent<SDK>();
  }
  void TearDown() override {
    SDK::ResetState();
    UserData::Instance().Reset();
  }
  virtual void InstallHost() {}

  static UserData& User() { return UserData::Instance(); }
  static void FreshProfile(int coins) {
    Prefs::DeleteAll();
    User().Reset();
    User().LoadData();
    User().coins = coins;
    User().SaveData();
  }
  // As the host delivers an answer: a message to the object named "SDK".
  static void HostAnswers(const std::string& id) {
    GameObject* obj = GameObject::Find("SDK");
    ASSERT_NE(obj, nullptr);
    obj->SendMessage("BuySuccess", id);
  }
  static GameObject* Open(const std::string& type, const std::string& objectName = "") {
    GameObject* go = GameObject::Create(objectName.empty() ? type : objectName);
    go->AttachComponent(ComponentRegistry::Create(type));
    return go;
  }
  static std::vector<std::string> HeardNames() {
    std::vector<std::string> out;
    for (const Heard& h : HeardCalls()) out.push_back(h.type + "." + h.method);
    return out;
  }

  HeadlessDriver game;
  Handle<GameObject> bridge;
};

bool Owns(const std::vector<int>& items, int id) {
  return std::find(items.begin(), items.end(), id) != items.end();
}

// ---- the reward table --------------------------------------------------------------

TEST_F(SdkTest, RewardTableOffAndroid) {
  struct Case {
    std::string id;
    int coins;  // change from 100
    int adtf;
    int oneBuyTF;
    bool item2;
  };
  const Case cases[] = {
      {"111", 0, 1, 0, false}, {"1", 40, 0, 0, false},  {"2", 150, 0, 0, false},
      {"3", 300, 0, 0, false}, {"4", 700, 0, 0, false}, {"5", 100, 0, 1, true},
      {"6", 10, 0, 0, false},  {"10", 20, 0, 0, false}, {"13", 0, 0, 0, false},
      {"01", 0, 0, 0, false},  {"0", 0, 0, 0, false},   {"", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("id '" + c.id + "'");
    FreshProfile(100);
    LogCapture log;
    HostAnswers(c.id);
    EXPECT_EQ(User().coins, 100 + c.coins);
    EXPECT_EQ(User().adtf, c.adtf);
    EXPECT_EQ(User().oneBuyTF, c.oneBuyTF);
    EXPECT_EQ(Owns(User().items, 2), c.item2);
    // Every grant is saved at once.
    EXPECT_EQ(Prefs::GetInt("Coins"), User().coins);
    EXPECT_EQ(Prefs::GetInt("Adtf"), c.adtf);
    EXPECT_EQ(Prefs::GetInt("OneBuyTF"), c.oneBuyTF);
    EXPECT_TRUE(log.Contains("当前金币:100"));
    EXPECT_TRUE(log.Contains("支付成功：" + c.id + " 当前金币: " + std::to_string(User().coins)));
  }
}

TEST_F(SdkTest, ProductFiveTwiceAddsTwoHundredCoinsButItemTwoOnce) {
  User().items = {1};
  User().SaveData();
  SDK::Pay(5, nullptr);
  SDK::Pay(5, nullptr);
  EXPECT_EQ(User().coins, 300);
  EXPECT_EQ(User().items, (std::vector<int>{1, 2}));
  EXPECT_EQ(User().oneBuyTF, 1);
  EXPECT_EQ(Prefs::GetInt("itemsCount"), 2);
  EXPECT_EQ(Prefs::GetInt("Coins"), 300);
}

// The fault this bridge once had: the balance was reloaded from the store before each
// reward, so coins credited in memory but not yet saved were lost.
TEST_F(SdkTest, CoinsCreditedButNotSavedSurviveTheNextReward) {
  User().coins += 25;  // a duel win, not saved yet
  HostAnswers("6");
  EXPECT_EQ(User().coins, 135);
  EXPECT_EQ(Prefs::GetInt("Coins"), 135);

  User().coins += 40;  // a doubled reward, not saved yet
  LogCapture log;
  HostAnswers("not a reward");
  EXPECT_EQ(User().coins, 175);
  EXPECT_EQ(Prefs::GetInt("Coins"), 175);
  EXPECT_TRUE(log.Contains("当前金币:175"));

  // A profile never loaded has nothing in the store to prefer over memory either.
  User().Reset();
  User().coins = 30;
  HostAnswers("6");
  EXPECT_EQ(User().coins, 40);
}

// ---- routing to screens ------------------------------------------------------------

TEST_F(SdkTest, ScreenRewardsGoToTheScreenOfTheMode) {
  using M = BattleMode;
  struct Case {
    std::string id;
    BattleMode mode;
    std::optional<SDK::Target> target;
  };
  const Case cases[] = {
      {"7", M::LEVEL, SDK::Target{"LevelEndPanel", "SDKchangeShowAddcoins"}},
      {"7", M::ENDLESS, SDK::Target{"EndlessEndPanel", "SDKchangeShowAddcoins"}},
      {"7", M::PVP, SDK::Target{"PVPEndPanel", "SDKchangeShowAddcoins"}},
      {"7", M::HUNTER, SDK::Target{"HunterEndPanel", "SDKchangeShowAddcoins"}},
      {"7", M::APPLE, SDK::Target{"AppleEndPanel", "SDKchangeShowAddcoins"}},
      {"11", M::LEVEL, SDK::Target{"LevelEndPanel", "SDKchangeShowAddArrow"}},
      {"11", M::ENDLESS, SDK::Target{"LevelEndPanel", "SDKchangeShowAddArrow"}},
      {"11", M::APPLE, SDK::Target{"LevelEndPanel", "SDKchangeShowAddArrow"}},
      {"12", M::LEVEL, SDK::Target{"LevelEndPanel", "SDKchangeReliveforAD"}},
      {"12", M::ENDLESS, SDK::Target{"EndlessEndPanel", "SDKchangeEndlessReliveforAD"}},
      {"12", M::PVP, std::nullopt},
      {"12", M::HUNTER, std::nullopt},
      {"12", M::APPLE, std::nullopt},
      {"8", M::HUNTER, SDK::Target{"UIStart", "addGoldForGift1"}},
      {"9", M::LEVEL, SDK::Target{"SignView", "SDKchangeShowAddcoins"}},
      {"10", M::PVP, SDK::Target{"UIStart", "messagePaneladdGold_10"}},
      {"3", M::LEVEL, std::nullopt},
      {"", M::LEVEL, std::nullopt},
  };
  for (const auto& [type, methods] : Screens())
    if (HasStandIn(type)) Open(type);

  for (const Case& c : cases) {
    SCOPED_TRACE("id '" + c.id + "' in mode " + std::to_string(int(c.mode)));
    EXPECT_EQ(SDK::RewardTarget(c.id, c.mode), c.target);
    if (c.target && !HasStandIn(std::string(c.target->type))) continue;  // the game's own screen
    FreshProfile(100);
    User().mode = c.mode;
    HeardCalls().clear();
    HostAnswers(c.id);
    std::vector<std::string> expected;
    if (c.target)
      expected.push_back(std::string(c.target->type) + "." + std::string(c.target->method));
    EXPECT_EQ(HeardNames(), expected);
  }

}

TEST_F(SdkTest, ScreenRewardIsSkippedWhenItsScreenIsNotLive) {
  // Without any screen nothing is granted and nothing breaks.
  for (BattleMode mode : {BattleMode::LEVEL, BattleMode::ENDLESS}) {
    User().mode = mode;
    LogCapture log;
    for (const char* id : {"7", "11", "12", "8", "9"}) HostAnswers(id);
    EXPECT_TRUE(HeardCalls().empty());
    EXPECT_EQ(User().coins, 100);
    EXPECT_TRUE(log.Contains("skipped"));
  }

  // An inactive or disabled screen is not live; the first live one gets the reward.
  // Real level result screens, each doubling a different amount, tell which one did.
  User().mode = BattleMode::LEVEL;
  auto screen = [](const char* name, int coins) {
    GameObject* go = Open("LevelEndPanel", name);
    go->GetComponent<LevelEndPanel>()->addcoins = coins;
    return go;
  };
  screen("hidden", 1)->SetActive(false);
  screen("disabled", 2)->GetComponent<LevelEndPanel>()->SetEnabled(false);
  HostAnswers("7");
  EXPECT_EQ(User().coins, 100);
  screen("open", 4);
  screen("second", 8);
  HostAnswers("7");
  EXPECT_EQ(User().coins, 104);
  EXPECT_EQ(Prefs::GetInt("Coins", -1), 104);
}

// ---- purchases and their message object --------------------------------------------

TEST_F(SdkTest, PurchaseTellsItsMessageObjectUntilItIsGone) {
  ASSERT_TRUE(HasStandIn("SdkTestShop"));
  GameObject* shop = Open("SdkTestShop", "Shop");
  SDK::Pay(3, shop);
  EXPECT_EQ(SDK::messageObj.Get(), shop);
  ASSERT_EQ(HeardNames(), (std::vector<std::string>{"SdkTestShop.BuySuccess"}));
  EXPECT_EQ(HeardCalls()[0].coins, 400);  // told after the grant, which is saved
  EXPECT_EQ(HeardCalls()[0].storedCoins, 400);

  // Kept until the next purchase: any later answer tells it too.
  HostAnswers("6");
  EXPECT_EQ(HeardCalls().size(), 2u);

  Destroy(shop);
  game.Step();
  HostAnswers("6");
  EXPECT_EQ(HeardCalls().size(), 2u);
  EXPECT_EQ(User().coins, 420);

  // The bridge's own object as the message object: its BuySuccess takes an id and is
  // not told again (that would grant once more with an empty id, and again...).
  SDK::Pay(1, bridge.Get());
  EXPECT_EQ(User().coins, 460);

  SDK::Pay(2, nullptr);
  EXPECT_FALSE(SDK::messageObj);
  EXPECT_EQ(User().coins, 610);
}

// ---- requests off Android ----------------------------------------------------------

TEST_F(SdkTest, OffAndroidRewardedRequestsAreGrantedAtOnceWhateverAdtf) {
  User().adtf = 1;
  User().SaveData();
  GameObject* screen = Open("LevelEndPanel");
  screen->GetComponent<LevelEndPanel>()->addcoins = 5;
  LogCapture log;

  SDK::GameADshowAddGold(10);
  EXPECT_EQ(User().coins, 120);
  // Reward 7 doubles on the open level screen.
  SDK::GameADshowAddGold(7);
  EXPECT_EQ(User().coins, 125);
  Destroy(screen);
  game.Step();
  SDK::Pay(4, nullptr);
  EXPECT_EQ(User().coins, 825);
  EXPECT_TRUE(log.Contains("GameAD(10)"));
  EXPECT_TRUE(log.Contains("StartPay(4)"));

  // Shown advertisements and preloads grant nothing, though "3" names a coin product.
  log.Clear();
  SDK::GameADshow(3);
  SDK::GameADprestrain(3);
  SDK::PauseGame();
  SDK::GameBannerADshow();
  SDK::FuHuo();
  EXPECT_EQ(User().coins, 825);
  EXPECT_FALSE(log.Contains("支付成功"));
  EXPECT_TRUE(log.Contains("GameADprestrain(3)"));
}

// ---- requests on Android -----------------------------------------------------------

class SdkAndroidTest : public SdkTest {
 protected:
  void InstallHost() override { SDK::SetHost(std::make_unique<RecordingHost>(calls, fetches)); }
  std::vector<HostCall> calls;
  int fetches = 0;
};

TEST_F(SdkAndroidTest, RequestsReachTheHostAsTheAdsSwitchAllows) {
  struct Case {
    const char* name;
    std::function<void()> request;
    HostCall call;
    bool onlyWithAds;
  };
  const Case cases[] = {
      {"GameADshow", [] { SDK::GameADshow(3); }, {"GameAD", 3}, true},
      {"PauseGame", [] { SDK::PauseGame(); }, {"GameAD", 4}, true},
      {"GameADshowAddGold", [] { SDK::GameADshowAddGold(12); }, {"GameAD", 12}, true},
      {"GameADprestrain", [] { SDK::GameADprestrain(7); }, {"GameADprestrain", 7}, true},
      {"GameBannerADprestrain",
       [] { SDK::GameBannerADprestrain(); },
       {"GameBannerADprestrain", std::nullopt},
       false},
      {"GameBannerADshow",
       [] { SDK::GameBannerADshow(); },
       {"GameBannerADshow", std::nullopt},
       false},
      {"CloseBannerAD", [] { SDK::CloseBannerAD(); }, {"CloseBannerAD", std::nullopt}, false},
      {"Pay", [] { SDK::Pay(4, nullptr); }, {"StartPay", 4, true}, false},
      {"QuiteGame", [] { SDK::QuiteGame(); }, {"QuiteGame", std::nullopt}, false},
      {"MoreGame", [] { SDK::MoreGame(); }, {"MoreGame", std::nullopt}, false},
      {"FuHuo", [] { SDK::FuHuo(); }, {"FuHuo", std::nullopt}, false},
  };
  for (int adtf : {0, 1}) {
    User().adtf = adtf;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " with adtf " + std::to_string(adtf));
      calls.clear();
      c.request();
      std::vector<HostCall> expected;
      if (!(adtf && c.onlyWithAds)) expected.push_back(c.call);
      EXPECT_EQ(calls, expected);
      // On Android only the host's answer grants.
      EXPECT_EQ(User().coins, 100);
    }
  }
}

TEST_F(SdkAndroidTest, PurchaseCompletesWhenTheHostAnswers) {
  ASSERT_TRUE(HasStandIn("SdkTestShop"));
  GameObject* shop = Open("SdkTestShop", "Shop");
  SDK::Pay(3, shop);
  EXPECT_EQ(SDK::messageObj.Get(), shop);
  EXPECT_EQ(User().coins, 100);
  EXPECT_TRUE(HeardCalls().empty());

  HostAnswers("3");
  EXPECT_EQ(User().coins, 400);
  EXPECT_EQ(HeardNames(), (std::vector<std::string>{"SdkTestShop.BuySuccess"}));
}

TEST_F(SdkAndroidTest, OneBridgeFetchesTheActivityOnceAndOutlivesSceneLoads) {
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(SDK::sdk.Get(), bridge->GetComponent<SDK>());
  EXPECT_TRUE(bridge->IsPersistent());

  // The next scene brings a bridge of its own, which removes itself.
  ASSERT_TRUE(game.LoadScene("SdkOther"));
  game.Step();
  ASSERT_TRUE(bridge);
  std::vector<GameObject*> bridges;
  for (GameObject* go : game.world().objects())
    if (go->GetComponent<SDK>()) bridges.push_back(go);
  EXPECT_EQ(bridges, (std::vector<GameObject*>{bridge.Get()}));
  EXPECT_NE(game.Find("Ground"), nullptr);
  EXPECT_EQ(SDK::sdk.Get(), bridge->GetComponent<SDK>());
  EXPECT_EQ(fetches, 1);

  HostAnswers("6");
  EXPECT_EQ(User().coins, 110);
}

}  // namespace
}  // namespace qv::game
