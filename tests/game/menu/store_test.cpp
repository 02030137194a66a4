// The store through the real "Start" scene: which products are listed, paying through
// the bridge (granted at once off Android), the one-time offer leaving the list, order
// results and leaving the store.
#include "game/widgets/ui_store_item.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

constexpr const char* kStore = "StorePanel/Scroll View/Viewport/Content";

class StoreTest : public MenuTest {
 protected:
  /// Opens the store and waits for its list: every row with the switch, else all but
  /// the last, and without the one-time offer once it is bought.
  void OpenStore() {
    Tap("MenuPanel/Roof/ButtonStore");
    ASSERT_TRUE(Shown("StorePanel"));
    const int n = TableManager::Instance().StoreTable()->RowCount();
    int listed = n;
    if (!SDK::yifenqian) listed -= UserData::Instance().oneBuyTF == 1 ? 2 : 1;
    ASSERT_TRUE(WaitForItems(kStore, listed));
    game->Step(2);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (GameObject* go : Items(kStore)) names.push_back(go->name);
    return names;
  }
  GameObject* Product(const std::string& name) const {
    for (GameObject* go : Items(kStore))
      if (go->name == name) return go;
    return nullptr;
  }
};

TEST_F(StoreTest, TheOneCentOfferIsListedOnlyWithTheSwitch) {
  BootMenu();
  ASSERT_EQ(TableManager::Instance().StoreTable()->RowCount(), 6);
  OpenStore();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"item1", "item2", "item3", "item4", "item5"}));

  // Products are drawn from their rows; the advertisement product wears the watch button.
  GameObject* video = Product("item1");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(
      video->transform()->Find("ImageView/TextName")->gameObject()->GetComponent<ui::Text>()->text,
      TableManager::Instance().StoreTable()->GetRow(1)->Description);
  EXPECT_EQ(video->transform()
                ->Find("ButtonPrice/TextPrice")
                ->gameObject()
                ->GetComponent<ui::Text>()
                ->text,
            "免费");
  auto* store = video->GetComponent<UIStoreItem>();
  EXPECT_EQ(store->buy->image()->sprite->path, "Texture2D/shop_watch");
  EXPECT_EQ(store->buy->transition, ui::Selectable::Transition::ColorTint);
  EXPECT_EQ(Product("item2")->GetComponent<UIStoreItem>()->buy->image()->sprite->path,
            "Texture2D/Menu/ButtonBuy");

  game.reset();
  Fresh();
  SDK::yifenqian = true;
  BootMenu();
  OpenStore();
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"item1", "item2", "item3", "item4", "item5", "item6"}));
}

TEST_F(StoreTest, AnyPurchaseDropsTheOneTimeOfferUnlessTheSwitchIsOn) {
  Boot();
  UserData::Instance().coins = 10;
  OpenMenu();
  OpenStore();
  GameObject* first = Product("item1");
  ASSERT_NE(Product("item5"), nullptr);
  Tap(std::string(kStore) + "/item3/ButtonPrice");
  EXPECT_EQ(UserData::Instance().coins, 310);
  EXPECT_EQ(Prefs::GetInt("Coins", -1), 310);
  game->Step();
  EXPECT_EQ(Product("item5"), nullptr);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"item1", "item2", "item3", "item4"}));
  EXPECT_EQ(menu->coinList[0]->golds()[4]->sprite->path, "Texture2D/Level_g3");

  // Closing and opening again in the same visit keeps the list as it was left.
  Tap("StorePanel/ImageBackground/ButtonMenu");
  EXPECT_FALSE(Shown("StorePanel"));
  EXPECT_TRUE(Shown("MenuPanel"));
  Tap("MenuPanel/Roof/ButtonStore");
  game->Step(3);
  EXPECT_EQ(Product("item1"), first);
  EXPECT_EQ(Listed().size(), 4u);

  // With the switch on, the offer stays after a purchase.
  SDK::yifenqian = true;
  OpenMenu();
  OpenStore();
  Tap(std::string(kStore) + "/item2/ButtonPrice");
  game->Step();
  EXPECT_NE(Product("item5"), nullptr);
}

TEST_F(StoreTest, ABoughtOneTimeOfferIsNotListedOnLaterVisits) {
  BootMenu();
  OpenStore();
  // Further down the list than the view shows: bought as its button would.
  ASSERT_NE(Product("item5"), nullptr);
  menu->StoreItem_Click(Product("item5")->GetComponent<UIStoreItem>());
  ASSERT_EQ(UserData::Instance().oneBuyTF, 1);
  // A later visit builds the list afresh: the offer stays off it.
  OpenMenu();
  OpenStore();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"item1", "item2", "item3", "item4"}));
  // The switch still lists every row, the bought offer included.
  SDK::yifenqian = true;
  OpenMenu();
  OpenStore();
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"item1", "item2", "item3", "item4", "item5", "item6"}));
}

TEST_F(StoreTest, OrderResultsAreShownAndSuccessReturnsHome) {
  Boot();
  UserData& user = UserData::Instance();
  user.items = {2};
  user.heroId = 4;
  user.arrowId = 2;
  OpenMenu();
  OpenStore();
  menu->OrderBack("1");
  EXPECT_EQ(TextOf("MessagePanel/TextMessage"), "<color=red>购买失败。</color>");
  EXPECT_EQ(user.heroId, 4);
  menu->OrderBack("0");
  EXPECT_EQ(TextOf("MessagePanel/TextMessage"), "<color=#FF8C00>请稍候......</color>");
  game->Step(2);
  EXPECT_EQ(user.heroId, -1);
  EXPECT_EQ(user.arrowId, 2);
  EXPECT_TRUE(Shown("MenuPanel"));
}

}  // namespace
}  // namespace qv::game::menu_test
