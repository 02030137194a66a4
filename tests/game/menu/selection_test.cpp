// Level, hero and arrow selection through the real "Start" scene: level boards, buying
// with coins, owned items, the shared owned list, the list's slide to the chosen item and
// the coin-shortage dialog with its advertisement reward.
#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "game/widgets/ui_arrow_item.h"
#include "game/widgets/ui_hero_item.h"
#include "game/widgets/ui_level_item.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

// Scene paths of the content objects under which the three lists are built, as Items and
// WaitForItems take them. The level list differs from the other two: its children are boards that
// hold several level slots, while a child of the hero or arrow list is itself one card.
constexpr const char* kLevels = "LevelPanel/Scroll View/Viewport/Content";
constexpr const char* kHeroes = "HeroPanel/Scroll View/Viewport/Content";
constexpr const char* kArrows = "ArrowPanel/Scroll View/Viewport/Content";

// The helpers walk the menu by its buttons, then reach cards by id instead of by screen position.
// The order matters: boot, set UserData, call OpenMenu, then OpenHeroes or OpenArrows, and ask
// Card for a widget last, because the cards exist only once their list is built.
class SelectionTest : public MenuTest {
 protected:
  /// The card showing `id` in a built hero or arrow list.
  template <class Item>
  Item* Card(const char* content, int id) {
    // The match is on the id in the bound data, not on the position in the list, since ids do not
    // equal indexes: the free entry has id -1. A child without the widget or without data is
    // passed over.
    for (GameObject* go : Items(content))
      if (Item* item = go->GetComponent<Item>(); item && item->Data() && item->Data()->Id == id)
        return item;
    // A function that returns a value cannot use the ASSERT macros, so a miss is recorded as a
    // non-fatal failure and the caller gets null.
    ADD_FAILURE() << "no card for id " << id;
    return nullptr;
  }
  /// A click on a list card's button (cards may sit outside the visible part of the list).
  void Press(ui::Button* button) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(button, nullptr);
    button->Press();
    game->Step();
  }
  // Goes by way of the level mode, so the levels panel lies behind the heroes. The wait ends when
  // the list holds one card per table row, as the list is not complete in the frame that opens the
  // panel.
  void OpenHeroes() {
    Tap("MenuPanel/SelectMode/Level");
    Tap("LevelPanel/Bg/ButtonHero");
    ASSERT_TRUE(WaitForItems(kHeroes, TableManager::Instance().HeroTable()->RowCount()));
  }
  // The way to the arrows leads through the heroes, so both lists are built afterwards and a test
  // can go back to the hero cards without waiting for them again.
  void OpenArrows() {
    OpenHeroes();
    Tap("HeroPanel/Bg/ButtonArrow");
    ASSERT_TRUE(WaitForItems(kArrows, TableManager::Instance().ArrowTable()->RowCount()));
  }
  // Heroes and arrows share this one list of ids, so the answer does not tell which kind of card
  // was paid for.
  static bool Owns(int id) {
    const auto& items = UserData::Instance().items;
    return std::find(items.begin(), items.end(), id) != items.end();
  }
};

TEST_F(SelectionTest, SevenLevelsOnBoardsOfFourMakeTwoBoardsWithOneHiddenSlot) {
  TableRoot tables;
  tables.Cut("LevelTable", 7);
  // The directory of the cut table goes into the options before Boot reads them. The row count
  // asserted after Boot proves that the seven-row table is the one in use.
  auto o = Options();
  o.frontRoots.insert(o.frontRoots.begin(), tables.dir());
  Boot(o);
  ASSERT_EQ(TableManager::Instance().LevelTable()->RowCount(), 7);
  UserData::Instance().maxLevel = 4;
  // Level 2 lies two below maxLevel 4 and stays the choice. A levelId of 3 with the same maxLevel
  // would be moved on to 4, as the next test shows.
  UserData::Instance().levelId = 2;  // an older level chosen to replay
  OpenMenu();
  // A board of four: the template loses its other slots before the list is built.
  GameObject* templ = Find(std::string(kLevels) + "/LevelBoard");
  ASSERT_NE(templ, nullptr);
  // The condition reads childCount again after each removal, so the child has to be gone at once;
  // a deferred destroy would keep the loop running.
  while (templ->transform()->childCount() > 4)
    DestroyImmediate(templ->transform()->GetChild(4)->gameObject());

  Tap("MenuPanel/SelectMode/Level");
  // Seven levels in fours need two boards: the first holds levels 1 to 4, the second levels 5 to 7
  // and one spare slot.
  ASSERT_TRUE(WaitForItems(kLevels, 2));
  game->Step(3);
  auto boards = Items(kLevels);
  ASSERT_EQ(boards.size(), 2u);
  std::vector<UILevelItem*> items;
  // Flattening the slots board by board makes items[i] the slot of level i + 1, and items[7] the
  // spare one.
  for (GameObject* board : boards) {
    ASSERT_EQ(board->transform()->childCount(), 4);
    for (Transform* slot : board->transform()->children())
      items.push_back(slot->gameObject()->GetComponent<UILevelItem>());
  }
  // With maxLevel 4, levels 5, 6 and 7 are locked and level 4 itself is still open. Testing the
  // selection on each slot also proves that no second level is marked.
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    ASSERT_TRUE(items[size_t(i)]->Data());
    EXPECT_EQ(items[size_t(i)]->Data()->Id, i + 1);
    EXPECT_TRUE(items[size_t(i)]->gameObject()->activeSelf());
    EXPECT_EQ(items[size_t(i)]->IsLocked(), i + 1 > 4);
    EXPECT_EQ(items[size_t(i)]->IsSelected(), i + 1 == 2);
  }
  EXPECT_FALSE(items[7]->gameObject()->activeSelf()) << "the last board's spare slot is hidden";
  EXPECT_EQ(menu->selectedLev.Get(), items[1]);

  // A locked level says so; an open one becomes the choice, without saving or starting.
  const int storedLevel = Prefs::GetInt(UserData::UserKey("LevelId"), -1);
  // Slot index 4 is level 5, the first one above maxLevel.
  Press(items[4]->GetComponent<ui::Button>());
  EXPECT_TRUE(Shown("MessagePanel"));
  EXPECT_EQ(TextOf("MessagePanel/TextMessage"), "关卡锁住了。");
  EXPECT_EQ(UserData::Instance().levelId, 2);
  Tap("MessagePanel/ButtonOK");
  Press(items[2]->GetComponent<ui::Button>());
  EXPECT_EQ(UserData::Instance().levelId, 3);
  EXPECT_TRUE(items[2]->IsSelected());
  EXPECT_FALSE(items[1]->IsSelected());
  EXPECT_EQ(Prefs::GetInt(UserData::UserKey("LevelId"), -1), storedLevel);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Start");
}

// The condition under test is levelId one below maxLevel. Both the marked slot and UserData have
// to move to level 4, or the list would show one level and the battle would start another.
TEST_F(SelectionTest, BackFromClearingALevelTheListChoosesTheOneItOpened) {
  Boot();
  // Level 3 just cleared for the first time: it opened level 4, the level to play next.
  UserData::Instance().maxLevel = 4;
  UserData::Instance().levelId = 3;
  OpenMenu();
  Tap("MenuPanel/SelectMode/Level");
  // The selection appears while the list is being built, so the test waits for it instead of
  // counting frames.
  ASSERT_TRUE(WaitFor([&] { return menu->selectedLev.Get() != nullptr; }));
  ASSERT_TRUE(menu->selectedLev->Data());
  EXPECT_EQ(menu->selectedLev->Data()->Id, 4);
  EXPECT_EQ(UserData::Instance().levelId, 4);
}

TEST_F(SelectionTest, LevelNumbersComeFromDigitSprites) {
  Boot();
  // Level 7 is the last open level here, so 7 is drawn with the plain digit sprite while 8 and 12
  // are locked and take the "g" sprites.
  UserData::Instance().maxLevel = 7;
  OpenMenu();
  Tap("MenuPanel/SelectMode/Level");
  const int levels = TableManager::Instance().LevelTable()->RowCount();
  // Boards can have spare slots, so neither the number of boards nor the number of slots tells
  // when the list is complete. Counting the slots that have data does.
  ASSERT_TRUE(WaitFor([&] {
    int n = 0;
    for (GameObject* board : Items(kLevels))
      for (Transform* slot : board->transform()->children())
        if (auto* item = slot->gameObject()->GetComponent<UILevelItem>(); item && item->Data()) ++n;
    return n == levels;
  }));
  // Gives the sprite path of one digit image, or the words "hidden" or "no level", so that a
  // failed comparison names the reason. The stated return type lets literals and paths leave the
  // same lambda.
  auto sprite = [&](int level, const char* child) -> std::string {
    for (GameObject* board : Items(kLevels))
      for (Transform* slot : board->transform()->children()) {
        auto* item = slot->gameObject()->GetComponent<UILevelItem>();
        if (!item || !item->Data() || item->Data()->Id != level) continue;
        GameObject* image = slot->Find(child)->gameObject();
        if (!image->activeSelf()) return "hidden";
        return image->GetComponent<ui::Image>()->sprite->path;
      }
    return "no level";
  };
  EXPECT_EQ(sprite(7, "ImageSingle"), "Texture2D/Level_7");
  EXPECT_EQ(sprite(7, "ImageDualLeft"), "hidden");
  EXPECT_EQ(sprite(8, "ImageSingle"), "Texture2D/Level_g8");
  // Two-digit numbers use the left and right images and hide the single one: 12 gives 1 on the
  // left and 2 on the right.
  EXPECT_EQ(sprite(12, "ImageDualLeft"), "Texture2D/Level_g1");
  EXPECT_EQ(sprite(12, "ImageDualRight"), "Texture2D/Level_g2");
  EXPECT_EQ(sprite(12, "ImageSingle"), "hidden");
}

TEST_F(SelectionTest, CoinsEqualToThePriceBuyTheHero) {
  Boot();
  UserData& user = UserData::Instance();
  // The price comes from the table, so the test keeps to the exact boundary when the table
  // changes.
  const int price = TableManager::Instance().HeroTable()->GetRow(1)->Price;
  user.coins = price;
  user.items = {-1};
  user.heroId = -1;
  OpenMenu();
  OpenHeroes();
  UIHeroItem* hero = Card<UIHeroItem>(kHeroes, 1);
  ASSERT_NE(hero, nullptr);
  EXPECT_FALSE(hero->IsBuy());
  // The first press only asks. The payment, the new owned id and the new choice all follow from
  // the confirmation.
  Press(hero->heroBtn.Get());
  ASSERT_TRUE(Shown("ConfirmPanel"));
  EXPECT_EQ(user.coins, price) << "nothing is paid before the confirmation";
  EXPECT_TRUE(hero->heroBtn->interactable);

  Tap("ConfirmPanel/Confirm");
  game->Step(2);
  EXPECT_EQ(user.coins, 0);
  EXPECT_TRUE(Owns(1));
  EXPECT_EQ(user.heroId, 1);
  EXPECT_TRUE(hero->IsSelected());
  EXPECT_TRUE(hero->IsBuy());
  // The menu's record of the chosen card has to move together with the marks, so the old card is
  // checked for losing its mark as well.
  EXPECT_EQ(menu->selectedHero.Get(), hero);
  EXPECT_FALSE(Card<UIHeroItem>(kHeroes, -1)->IsSelected());
  EXPECT_FALSE(Shown("ConfirmPanel"));
  // The default -1 tells a stored zero from a missing key.
  EXPECT_EQ(Prefs::GetInt("Coins", -1), 0) << "saved";
  EXPECT_EQ(Prefs::GetInt(UserData::UserKey("HeroId"), 0), 1);
  // A balance of 0 still draws one digit, in the last image.
  EXPECT_EQ(menu->coinList[2]->golds()[4]->sprite->path, "Texture2D/Level_g0");
  EXPECT_TRUE(menu->confirmBtn->interactable);
}

TEST_F(SelectionTest, AConfirmPressedAgainDuringItsStepIsIgnored) {
  Boot();
  UserData& user = UserData::Instance();
  const int price = TableManager::Instance().HeroTable()->GetRow(2)->Price;
  // Coins for two purchases, so a second payment would go through if the second press counted.
  // With the price of one, the balance could not tell the two outcomes apart.
  user.coins = 2 * price;
  OpenMenu();
  OpenHeroes();
  Press(Card<UIHeroItem>(kHeroes, 2)->heroBtn.Get());
  ASSERT_TRUE(Shown("ConfirmPanel"));
  // Both presses come without a step between them, so the button has to be off within the first
  // press itself.
  menu->confirmBtn->Press();
  menu->confirmBtn->Press();  // the button went non-interactive with the first press
  game->Step(3);
  EXPECT_EQ(user.coins, price);
}

TEST_F(SelectionTest, OwnedHeroesAreSelectedWithoutADialogOrCoins) {
  Boot();
  UserData& user = UserData::Instance();
  user.coins = 100;
  user.items = {-1, 2};
  user.heroId = -1;
  OpenMenu();
  OpenHeroes();
  UIHeroItem* owned = Card<UIHeroItem>(kHeroes, 2);
  EXPECT_TRUE(owned->IsBuy());
  // An owned card shows its button and hides the cost.
  EXPECT_TRUE(owned->transform()->Find("ButtonPrice")->gameObject()->activeSelf());
  EXPECT_FALSE(owned->transform()->Find("Cost")->gameObject()->activeSelf());
  // Clearing the recorded sounds makes the count below belong to this one press.
  ClearSounds();
  Press(owned->heroBtn.Get());
  EXPECT_FALSE(Shown("ConfirmPanel"));
  EXPECT_FALSE(Shown("BuyHeroArrowPanel"));
  EXPECT_EQ(user.coins, 100);
  EXPECT_EQ(user.heroId, 2);
  EXPECT_TRUE(owned->IsSelected());
  EXPECT_EQ(Clicks(), 1);

  // The chosen hero again: only the click.
  ClearSounds();
  Press(owned->heroBtn.Get());
  EXPECT_EQ(Clicks(), 1);
  EXPECT_EQ(user.heroId, 2);
  EXPECT_FALSE(Shown("ConfirmPanel"));

  // The free entry is taken at once and joins the owned list, never marked as bought.
  UIHeroItem* free = Card<UIHeroItem>(kHeroes, -1);
  Press(free->heroBtn.Get());
  EXPECT_EQ(user.heroId, -1);
  EXPECT_TRUE(free->IsSelected());
  EXPECT_FALSE(owned->IsSelected());
  // The owned list was given -1 at the start, yet the card is not marked as bought: being in the
  // list is not enough for the free entry.
  EXPECT_FALSE(free->IsBuy());
}

TEST_F(SelectionTest, BuyingArrowFiveMakesHeroFiveOwned) {
  Boot();
  UserData& user = UserData::Instance();
  // Exactly the price of the arrow, so nothing is left and hero 5 can be taken afterwards only
  // because id 5 is owned.
  user.coins = TableManager::Instance().ArrowTable()->GetRow(5)->Price;
  user.items = {};
  OpenMenu();
  OpenArrows();
  Press(Card<UIArrowItem>(kArrows, 5)->arrowBtn.Get());
  Tap("ConfirmPanel/Confirm");
  game->Step(2);
  ASSERT_EQ(user.coins, 0);
  EXPECT_EQ(user.arrowId, 5);
  EXPECT_TRUE(Card<UIArrowItem>(kArrows, 5)->HasBuy());

  // These hero cards were built before the arrow was bought, and the press still has to find hero
  // 5 owned.
  Tap("ArrowPanel/Bg/ButtonBack");
  ASSERT_TRUE(Shown("HeroPanel"));
  Press(Card<UIHeroItem>(kHeroes, 5)->heroBtn.Get());
  EXPECT_FALSE(Shown("ConfirmPanel"));
  EXPECT_FALSE(Shown("BuyHeroArrowPanel"));
  EXPECT_EQ(user.heroId, 5);
  EXPECT_EQ(user.coins, 0);

  // A later visit draws hero 5 as owned from the start.
  OpenMenu();
  OpenHeroes();
  EXPECT_TRUE(Card<UIHeroItem>(kHeroes, 5)->IsBuy());
}

TEST_F(SelectionTest, TheListSlidesToTheChosenHeroOnWholeCards) {
  struct Case {
    int heroId;  // of the five rows -1, 1, 2, 3, 4; three cards show at 16:9
    int first;   // the card at the view's left edge
  };
  const Case cases[] = {{-1, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}};
  TableRoot tables;
  tables.Cut("HeroTable", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE("hero " + std::to_string(c.heroId));
    Fresh();
    auto o = Options();
    o.frontRoots.insert(o.frontRoots.begin(), tables.dir());
    Boot(o);
    ASSERT_EQ(TableManager::Instance().HeroTable()->RowCount(), 5);
    UserData::Instance().heroId = c.heroId;
    OpenMenu();
    OpenHeroes();
    game->StepSeconds(1.1f);
    auto* content = Find(kHeroes)->GetComponent<ui::RectTransform>();
    EXPECT_NEAR(content->anchoredPosition().x, -c.first * menu->scrollViewStep, 0.5f);
    game.reset();
  }
  // Item k of n in a view of `shown`: as near the middle as the ends allow.
  const struct {
    int k, n, shown, x;
  } offsets[] = {{0, 5, 3, 0}, {1, 5, 3, 0},     {3, 5, 3, -1132}, {4, 5, 3, -1132},
                 {1, 2, 2, 0}, {8, 9, 2, -3962}, {4, 9, 4, -1698}, {8, 9, 4, -2830},
                 {2, 2, 4, 0}, {3, 9, 1, -1698}};
  for (const auto& o : offsets)
    EXPECT_EQ(UIStart::ScrollOffset(o.k, o.n, o.shown, 566), o.x)
        << o.k << "/" << o.n << " in " << o.shown;
}

// As many whole cards as the screen is wide for: two at 4:3, three at 16:9 and 2:1,
// four at 20:9.
TEST_F(SelectionTest, DraggedListsComeToRestOnWholeCardsAndWiderScreensShowMore) {
  const struct { int width, cards; } screens[] = {{1440, 2}, {1920, 3}, {2160, 3}, {2400, 4}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.width) + " wide");
    Fresh();
    Boot(Options(screen.width, 1080));
    UserData::Instance().heroId = -1;
    UserData::Instance().arrowId = -1;
    OpenMenu();
    OpenArrows();
    game->StepSeconds(1.1f);  // the slide to the chosen arrow
    ASSERT_FALSE(HasFatalFailure());
    // Each card lies wholly in the view or wholly outside it.
    auto expectNoneCut = [&](const std::string& list) {
      const ui::Rect view =
          Find(list + "/Scroll View/Viewport")->GetComponent<ui::RectTransform>()->ScreenRect();
      int whole = 0;
      for (GameObject* card : Items(list + "/Scroll View/Viewport/Content")) {
        const ui::Rect r = card->GetComponent<ui::RectTransform>()->ScreenRect();
        const bool inside = r.xMin() >= view.xMin() - 0.5f && r.xMax() <= view.xMax() + 0.5f;
        const bool outside = r.xMax() <= view.xMin() + 0.5f || r.xMin() >= view.xMax() - 0.5f;
        EXPECT_TRUE(inside || outside) << card->name << " cut: " << r.xMin() << ".." << r.xMax()
                                       << " in a view of " << view.xMin() << ".." << view.xMax();
        whole += inside;
      }
      EXPECT_EQ(whole, screen.cards);
      EXPECT_GE(view.xMin(), 0.0f);
      EXPECT_LE(view.xMax(), float(screen.width));
    };
    enum class End { Neither, First, Last };  // which end card the list shows at rest
    const struct {
      const char* list;
      float dx;       // screen pixels the pointer travels, left to scroll on
      float seconds;  // slow: a drag held to its end; fast: a fling
      End shows;
    } drags[] = {
        {"ArrowPanel", -400, 1.0f, End::Neither},
        {"ArrowPanel", -250, 0.1f, End::Neither},
        {"ArrowPanel", -3000, 0.3f, End::Last},
        {"ArrowPanel", 5000, 0.3f, End::First},
    };
    auto run = [&](const auto& d) {
      SCOPED_TRACE(std::string(d.list) + " by " + std::to_string(d.dx));
      const std::string scroll = std::string(d.list) + "/Scroll View";
      const glm::vec2 centre = Find(scroll)->GetComponent<ui::RectTransform>()->ScreenCenter();
      game->Drag(centre, centre + glm::vec2(d.dx, 0), d.seconds);
      game->StepSeconds(3.0f);
      expectNoneCut(d.list);
      const ui::Rect view =
          Find(scroll + "/Viewport")->GetComponent<ui::RectTransform>()->ScreenRect();
      const auto items = Items(scroll + "/Viewport/Content");
      const ui::Rect first = items.front()->GetComponent<ui::RectTransform>()->ScreenRect();
      const ui::Rect last = items.back()->GetComponent<ui::RectTransform>()->ScreenRect();
      EXPECT_EQ(first.xMin() >= view.xMin() - 0.5f, d.shows == End::First);
      EXPECT_EQ(last.xMax() <= view.xMax() + 0.5f, d.shows == End::Last);
    };
    for (const auto& d : drags) run(d);
    Tap("ArrowPanel/Bg/ButtonBack");
    for (auto d : drags) {
      d.list = "HeroPanel";
      run(d);
    }
    game.reset();
  }
}

// The level grid turns by pages: it opens on the page of the level to play, a swipe of
// any speed turns one page, and the dots under it show the page and turn to theirs.
TEST_F(SelectionTest, TheLevelGridTurnsByPagesAndOpensOnTheChosenLevelsPage) {
  Boot(Options(1440, 1080));
  UserData::Instance().maxLevel = 25;
  UserData::Instance().levelId = 25;
  OpenMenu();
  Tap("MenuPanel/SelectMode/Level");
  ASSERT_TRUE(WaitForItems(kLevels, 2));
  game->StepSeconds(0.5f);
  const ui::Rect view =
      Find("LevelPanel/Scroll View/Viewport")->GetComponent<ui::RectTransform>()->ScreenRect();
  // The page the view shows whole, 0 when none is.
  auto page = [&] {
    const auto boards = Items(kLevels);
    for (size_t i = 0; i < boards.size(); ++i) {
      const ui::Rect r = boards[i]->GetComponent<ui::RectTransform>()->ScreenRect();
      if (r.xMin() >= view.xMin() - 0.5f && r.xMax() <= view.xMax() + 0.5f) return int(i) + 1;
    }
    return 0;
  };
  auto dot = [&](int i) {
    GameObject* d = Find("LevelPanel/Scroll View/Pages/Dot" + std::to_string(i));
    return d && d->activeInHierarchy() ? d->GetComponent<ui::Image>() : nullptr;
  };
  auto lit = [&](int i) { return dot(i) && dot(i)->color.b < 0.5f; };
  EXPECT_EQ(page(), 2) << "level 25 is on the second board";
  ASSERT_NE(dot(1), nullptr);
  ASSERT_NE(dot(2), nullptr);
  EXPECT_EQ(Find("LevelPanel/Scroll View/Pages/Dot3"), nullptr) << "a dot a page";
  EXPECT_TRUE(lit(2));
  EXPECT_FALSE(lit(1));

  const glm::vec2 centre{view.center()};
  const struct {
    float dx, seconds;
    int page;
  } swipes[] = {
      {300, 0.1f, 1},    // a quick short swipe back
      {-2500, 0.2f, 2},  // flung hard on: one page, the last
      {-400, 0.1f, 2},   // nothing past the last
      {150, 1.0f, 2},    // a slow nudge springs back
      {600, 1.0f, 1},    // dragged back half a page and let go
  };
  for (const auto& s : swipes) {
    SCOPED_TRACE(s.dx);
    game->Drag(centre, centre + glm::vec2(s.dx, 0), s.seconds);
    game->StepSeconds(1.5f);
    EXPECT_EQ(page(), s.page);
    EXPECT_TRUE(lit(s.page));
  }
  game->Tap(dot(2)->GetComponent<ui::RectTransform>()->ScreenCenter());
  game->StepSeconds(0.5f);
  EXPECT_EQ(page(), 2);
  EXPECT_TRUE(lit(2));
}

// Cards compare: a hero's health, time to a full draw, power and head-hit cost, an
// arrow's damage and effect, each figure with a bar against the best of its table.
TEST_F(SelectionTest, HeroAndArrowCardsShowTheStatsThatTellThemApart) {
  Boot();
  OpenMenu();
  OpenArrows();
  struct Line {
    std::string label, value;
    float bar;  // the bar's fill, below 0 for a phrase with no bar
  };
  auto lines = [&](Component* card) {
    std::vector<Line> out;
    Transform* stats = card->transform()->Find("ImageView/Stats");
    for (Transform* row : stats->children()) {
      if (!row->gameObject()->activeSelf()) continue;
      auto text = [&](const char* name) {
        return row->Find(name)->gameObject()->GetComponent<ui::Text>()->text;
      };
      const bool hasBar = row->Find("Bar")->gameObject()->activeSelf();
      auto* fill = row->Find("Bar/Fill")->gameObject()->GetComponent<ui::RectTransform>();
      out.push_back({text("Label"), hasBar ? text("Value") : text("Effect"),
                     hasBar ? fill->anchorMax().x : -1.0f});
    }
    return out;
  };
  // The shipped tables' best: health 30, draw speed 10, power 1800; arrow 7's 5 + 6.
  const struct {
    bool hero;
    int id;
    std::vector<Line> shown;
  } cards[] = {
      {true,
       -1,
       {{"血量", "10", 10 / 30.0f},
        {"拉满", "1.2秒", 0.5f},
        {"力量", "1000", 1000 / 1800.0f},
        {"头部受伤", "×3", 1 / 3.0f}}},
      {true,
       4,
       {{"血量", "14", 14 / 30.0f},
        {"拉满", "0.7秒", 0.9f},
        {"力量", "1300", 1300 / 1800.0f},
        {"头部受伤", "×3", 1 / 3.0f}}},
      {true,
       8,
       {{"血量", "30", 1.0f},
        {"拉满", "0.6秒", 1.0f},
        {"力量", "1800", 1.0f},
        {"头部受伤", "×1", 1.0f}}},
      {false, -1, {{"伤害", "2", 2 / 11.0f}, {"效果", "无", -1}}},
      {false, 4, {{"伤害", "3+4", 7 / 11.0f}, {"效果", "2秒后再伤4", -1}}},
      {false, 5, {{"伤害", "3", 3 / 11.0f}, {"效果", "减速3秒", -1}}},
      {false, 8, {{"伤害", "7", 7 / 11.0f}, {"效果", "冰冻3秒", -1}}},
  };
  for (const auto& c : cards) {
    SCOPED_TRACE((c.hero ? "hero " : "arrow ") + std::to_string(c.id));
    Component* card = c.hero ? static_cast<Component*>(Card<UIHeroItem>(kHeroes, c.id))
                             : static_cast<Component*>(Card<UIArrowItem>(kArrows, c.id));
    ASSERT_NE(card, nullptr);
    const auto shown = lines(card);
    ASSERT_EQ(shown.size(), c.shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].label, c.shown[i].label);
      EXPECT_EQ(shown[i].value, c.shown[i].value);
      EXPECT_NEAR(shown[i].bar, c.shown[i].bar, 1e-3f) << shown[i].label;
    }
  }
}

TEST_F(SelectionTest, TheShortageDialogOffersAnAdvertisementAndTheStore) {
  Boot();
  UserData& user = UserData::Instance();
  // Too little for hero 1, and still too little after the reward raises it to 120, which is why
  // the second press below brings the dialog up again.
  user.coins = 100;
  user.heroId = -1;
  user.arrowId = -1;
  OpenMenu();
  OpenHeroes();
  UIHeroItem* hero = Card<UIHeroItem>(kHeroes, 1);
  Press(hero->heroBtn.Get());
  ASSERT_TRUE(Shown("BuyHeroArrowPanel"));
  EXPECT_EQ(TextOf("BuyHeroArrowPanel/TextMessage"), "金币不足，您不能使用这个英雄。");
  EXPECT_FALSE(Shown("ConfirmPanel"));
  EXPECT_TRUE(hero->heroBtn->interactable);
  EXPECT_EQ(user.coins, 100);

  // Off Android the advertisement's reward "10" comes at once: 20 coins, dialog closed.
  Tap("BuyHeroArrowPanel/GetGoldBtn/Button");
  EXPECT_EQ(user.coins, 120);
  EXPECT_EQ(Prefs::GetInt("Coins", -1), 120);
  EXPECT_FALSE(Shown("BuyHeroArrowPanel"));
  // 120 is drawn from the last image backwards: 1 in golds[4], 2 in golds[3].
  EXPECT_EQ(menu->coinList[2]->golds()[4]->sprite->path, "Texture2D/Level_g1");
  EXPECT_EQ(menu->coinList[2]->golds()[3]->sprite->path, "Texture2D/Level_g2");

  Press(hero->heroBtn.Get());
  Tap("BuyHeroArrowPanel/Close/ButtonClose");
  EXPECT_FALSE(Shown("BuyHeroArrowPanel"));
  EXPECT_TRUE(Shown("HeroPanel"));

  Tap("HeroPanel/Bg/ButtonArrow");
  ASSERT_TRUE(WaitForItems(kArrows, TableManager::Instance().ArrowTable()->RowCount()));
  // Arrows use the same dialog with their own text.
  Press(Card<UIArrowItem>(kArrows, 3)->arrowBtn.Get());
  EXPECT_EQ(TextOf("BuyHeroArrowPanel/TextMessage"), "金币不足，您不能使用这个箭矢。");
  // The way to the store closes the arrow panel and puts the store over the main menu.
  Tap("BuyHeroArrowPanel/BuyGoldBtn/Button");
  EXPECT_FALSE(Shown("BuyHeroArrowPanel"));
  EXPECT_FALSE(Shown("ArrowPanel"));
  EXPECT_TRUE(Shown("MenuPanel"));
  EXPECT_TRUE(Shown("StorePanel"));
}

}  // namespace
}  // namespace qv::game::menu_test
