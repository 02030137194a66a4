#include "game/platform/sdk.h"

#include <algorithm>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "game/data/user_data.h"
#include "game/menu/ui_start.h"
#include "game/platform/host_inbox.h"

namespace qv::game {
namespace {

std::unique_ptr<PlatformHost>& HostSlot() {
  static std::unique_ptr<PlatformHost> host;
  return host;
}

// On Android an advertisement request goes out only while ads are on. Elsewhere every
// request reaches the desktop host, which writes it to the log.
void Request(std::string_view method, std::optional<int> arg, bool onlyWithAds) {
  PlatformHost& host = SDK::Host();
  if (host.IsAndroid() && onlyWithAds && UserData::Instance().adtf != 0) {
    QV_LOG_DEBUG("advertisements removed: " << method << " not requested");
    return;
  }
  host.CallStatic(method, arg);
}

// The first live component of the target's type in the current world gets the call;
// false when none is open.
bool Deliver(const SDK::Target& target, std::string_view id) {
  const ComponentType* type = ComponentRegistry::Find(target.type);
  const auto* method = type ? type->FindMethod(target.method) : nullptr;
  if (type && !method) {
    QV_LOG_ERROR("reward " << id << ": " << target.type << " has no method " << target.method);
    return false;
  }
  if (World* world = World::Current(); world && method) {
    for (GameObject* go : world->objects()) {
      if (go->IsDestroyPending()) continue;
      for (const auto& c : go->components()) {
        if (c->IsDestroyPending() || !c->isActiveAndEnabled() || target.type != c->TypeName())
          continue;
        (*method)(*c, {});
        return true;  // the call may have changed the object list
      }
    }
  }
  QV_LOG_DEBUG("reward " << id << ": no open " << target.type << ", " << target.method
                         << " skipped");
  return false;
}

// Every component of `obj` with a "BuySuccess" method hears of the purchase, except a
// bridge: its BuySuccess takes the id and would grant again with an empty one.
void TellBuySuccess(GameObject* obj) {
  std::vector<Handle<Component>> receivers;
  for (const auto& c : obj->components())
    if (!c->IsDestroyPending() && !dynamic_cast<SDK*>(c.get())) receivers.emplace_back(c.get());
  for (const Handle<Component>& h : receivers) {
    Component* c = h.Get();
    if (!c || c->IsDestroyPending()) continue;
    const ComponentType* type = ComponentRegistry::Find(c->TypeName());
    if (const auto* method = type ? type->FindMethod("BuySuccess") : nullptr) (*method)(*c, {});
  }
}

bool KnownId(std::string_view id) {
  static constexpr std::string_view kIds[] = {"111", "1", "2", "3",  "4",  "5", "6",
                                              "7",   "8", "9", "10", "11", "12"};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

}  // namespace

QV_REGISTER_COMPONENT(SDK)

void SDK::RegisterMessages(MessageTable<SDK>& m) { m.Add("BuySuccess", &SDK::BuySuccess); }

void SDK::Awake() {
  if (SDK* live = sdk.Get(); live && live != this) {
    Destroy(gameObject());
    return;
  }
  sdk = this;
  DontDestroyOnLoad(gameObject());
  Host().FetchActivity();
}

void SDK::Update() {
  // A duplicate bridge is on its way out; the live one delivers.
  if (sdk.Get() == this) HostInbox::Deliver();
}

void SDK::OnDestroy() {
  if (sdk.Get() == this) sdk.Reset();
}

PlatformHost& SDK::Host() {
  auto& host = HostSlot();
  if (!host) host = CreateDefaultHost();
  return *host;
}

void SDK::SetHost(std::unique_ptr<PlatformHost> host) { HostSlot() = std::move(host); }

void SDK::ResetState() {
  sdk.Reset();
  messageObj.Reset();
  tuisong = 2;
  tuisongkaiguan = {0, 1, 1, 1, 1};
  yifenqian = false;
  HostSlot().reset();
  HostInbox::Clear();
}

void SDK::GameADshow(int ADindex) { Request("GameAD", ADindex, true); }

void SDK::PauseGame() { Request("GameAD", 4, true); }

void SDK::GameADshowAddGold(int ADindex) {
  Request("GameAD", ADindex, true);
  if (!Host().IsAndroid()) Complete(std::to_string(ADindex));
}

void SDK::GameADprestrain(int ADindex) { Request("GameADprestrain", ADindex, true); }

void SDK::GameBannerADprestrain() { Request("GameBannerADprestrain", std::nullopt, false); }

void SDK::GameBannerADshow() { Request("GameBannerADshow", std::nullopt, false); }

void SDK::CloseBannerAD() { Request("CloseBannerAD", std::nullopt, false); }

void SDK::Pay(int index, GameObject* obj) {
  messageObj = obj;
  PlatformHost& host = Host();
  host.CallInstance("StartPay", index);
  if (!host.IsAndroid()) Complete(std::to_string(index));
}

void SDK::QuiteGame() { Request("QuiteGame", std::nullopt, false); }

void SDK::MoreGame() { Request("MoreGame", std::nullopt, false); }

void SDK::FuHuo() { Request("FuHuo", std::nullopt, false); }

void SDK::BuySuccess(const std::string& id) { Complete(id); }

std::optional<SDK::Target> SDK::RewardTarget(std::string_view id, BattleMode mode) {
  if (id == "7") {
    switch (mode) {
      case BattleMode::LEVEL: return Target{"LevelEndPanel", "SDKchangeShowAddcoins"};
      case BattleMode::ENDLESS: return Target{"EndlessEndPanel", "SDKchangeShowAddcoins"};
      case BattleMode::PVP: return Target{"PVPEndPanel", "SDKchangeShowAddcoins"};
      case BattleMode::HUNTER: return Target{"HunterEndPanel", "SDKchangeShowAddcoins"};
      case BattleMode::APPLE: return Target{"AppleEndPanel", "SDKchangeShowAddcoins"};
    }
    return std::nullopt;
  }
  if (id == "8") return Target{"UIStart", "addGoldForGift1"};
  if (id == "9") return Target{"SignView", "SDKchangeShowAddcoins"};
  if (id == "10") return Target{"UIStart", "messagePaneladdGold_10"};
  if (id == "11") return Target{"LevelEndPanel", "SDKchangeShowAddArrow"};
  if (id == "12") {
    if (mode == BattleMode::LEVEL) return Target{"LevelEndPanel", "SDKchangeReliveforAD"};
    if (mode == BattleMode::ENDLESS)
      return Target{"EndlessEndPanel", "SDKchangeEndlessReliveforAD"};
  }
  return std::nullopt;
}

void SDK::Complete(const std::string& id) {
  UserData& user = UserData::Instance();
  // The balance used to be reloaded from the store here, which threw away coins
  // credited but not yet saved (a doubled reward, a duel win's 25). Memory holds the
  // newer balance: a loaded profile is saved first, so the reload reads the same value
  // back. A profile never loaded has nothing in the store to prefer over memory.
  if (user.bLoaded) {
    user.SaveData();
    user.coins = Prefs::GetInt("Coins", 0);
  }
  QV_LOG_INFO("当前金币:" << user.coins);

  auto credit = [&user](int coins) {
    user.coins += coins;
    user.SaveData();
  };
  if (id == "111") {
    user.adtf = 1;
    user.SaveData();
  } else if (id == "1") {
    credit(40);
  } else if (id == "2") {
    credit(150);
  } else if (id == "3") {
    credit(300);
  } else if (id == "4") {
    credit(700);
  } else if (id == "5") {
    user.oneBuyTF = 1;
    if (std::find(user.items.begin(), user.items.end(), 2) == user.items.end())
      user.items.push_back(2);
    credit(100);
  } else if (id == "6") {
    credit(10);
  } else {
    // The screen's reward hook refreshes its display from the profile, so "10" credits first.
    if (id == "10") credit(20);
    if (auto target = RewardTarget(id, user.mode)) {
      // Advertisement 9 is also the menu's second gift: with no sign-in view open to
      // double, the reward goes to the gift that asked rather than nowhere.
      if (!Deliver(*target, id) && id == "9") Deliver({"UIStart", "addGoldForGift2"}, id);
    } else if (KnownId(id)) {
      QV_LOG_DEBUG("reward " << id << " has no screen in mode " << int(user.mode));
    } else {
      QV_LOG_WARN("unknown reward id '" << id << "': nothing granted");
    }
  }

  // Whatever paid, the menu's coin bar shows the balance (the promotion's purchase
  // has no screen of its own to refresh it).
  if (UIStart* menu = UIStart::Instance()) menu->SetCoins(user.coins);
  QV_LOG_INFO("支付成功：" << id << " 当前金币: " << user.coins);
  if (GameObject* obj = messageObj.Get(); obj && !obj->IsDestroyPending()) TellBuySuccess(obj);
}

}  // namespace qv::game
