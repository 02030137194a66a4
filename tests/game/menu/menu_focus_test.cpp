// Every menu panel can be walked without a pointer: Tab visits exactly the buttons a
// tap could reach while that panel is on top, arrows move between them, and Enter
// presses the focused one as a tap would.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

// Joins the object's name with those of its ancestors, stopping below `root`: ButtonQuit in
// QuitPanel gives "QuitPanel/ButtonQuit", the same form Find takes. If `root` is not an ancestor,
// the climb runs to the top of the scene, so the result matches no expected path. Siblings that
// share a name share a path.
std::string PathUnder(const GameObject* go, const GameObject* root) {
  std::string path = go->name;
  for (Transform* t = go->transform()->parent(); t && t->gameObject() != root; t = t->parent())
    path = t->gameObject()->name + "/" + path;
  return path;
}

// Drives focus with simulated key presses and reads it back as paths under the menu. The helpers
// use `game` and `menu`, so BootMenu must have succeeded first.
class MenuFocus : public MenuTest {
 protected:
  // Two frames per press: the key is held through one and up through the next, so pressing Tab
  // repeatedly gives separate presses, not one long hold.
  void Press(KeyCode k) {
    Input::KeyDown(k);
    game->Step();
    Input::KeyUp(k);
    game->Step();
  }
  /// The controls Tab visits from no focus until it comes back to the first.
  std::vector<std::string> TabWalk() {
    // Clearing the focus makes the walk independent of what an earlier step left focused.
    ui::EventSystem* events = ui::EventSystem::current();
    events->SetKeyboardFocus(nullptr);
    std::vector<std::string> seen;
    // The cap ends a walk that never returns to its first control; no more than 40 controls can be
    // recorded.
    for (int i = 0; i < 40; ++i) {
      Press(KeyCode::Tab);
      GameObject* f = events->keyboardFocus();
      // No focus after a Tab means there is nothing to visit, and the walk so far is returned.
      if (!f) break;
      std::string p = PathUnder(f, menu->gameObject());
      // Only a return to the first control ends the walk. A loop among later ones keeps adding
      // repeats up to the cap, which the caller finds by comparing list and set sizes.
      if (!seen.empty() && p == seen.front()) break;
      seen.push_back(p);
    }
    return seen;
  }
};

// Each panel on top of the menu, as its opening shows it: the controls Tab visits.
TEST_F(MenuFocus, TabVisitsExactlyTheButtonsATapCouldReachOnEveryPanel) {
  // Sets, so the order of the visit is not checked, only which controls it reaches.
  const std::vector<std::pair<std::string, std::set<std::string>>> table = {
      {"MenuPanel",
       {"MenuPanel/Roof/nickName", "MenuPanel/Roof/ButtonStore", "MenuPanel/Roof/ToggleSound",
        "MenuPanel/Roof/ButtonInfo", "MenuPanel/Roof/ButtonQuite", "MenuPanel/Roof/ButtonRank",
        "MenuPanel/Roof/ButtonSettings",
        "MenuPanel/leftMiddle/GoldGift1/ButtonGoldGift1",
        "MenuPanel/leftMiddle/GoldGift2/ButtonGoldGift2",
        "MenuPanel/leftMiddle/ButtonSignView/ButtonSign", "MenuPanel/SelectMode/Endless",
        "MenuPanel/SelectMode/PVP", "MenuPanel/SelectMode/Level", "MenuPanel/SelectMode/Hunter",
        "MenuPanel/SelectMode/Apple", "MenuPanel/ButtonShare"}},
      {"RankPanel", {"RankPanel/BG/Close", "RankPanel/BG/ButtonEndless", "RankPanel/BG/ButtonPVP"}},
      {"StorePanel", {"StorePanel/ImageBackground/ButtonMenu"}},
      {"SignViewPanel", {"SignViewPanel/Board/Close", "SignViewPanel/Toggles/Toggle1"}},
      {"InfoPanel", {"InfoPanel/Close"}},
      {"GetGoldGift1Panel",
       {"GetGoldGift1Panel/Close", "GetGoldGift1Panel/Sure",
        "GetGoldGift1Panel/addGold/ButtonAddGold"}},
      {"GetGoldGift2Panel", {"GetGoldGift2Panel/Close", "GetGoldGift2Panel/Sure"}},
      {"NickNamePanel",
       {"NickNamePanel/Close", "NickNamePanel/InputField", "NickNamePanel/Change"}},
      {"ConfirmPanel", {"ConfirmPanel/Back", "ConfirmPanel/Confirm"}},
      {"BuyHeroArrowPanel",
       {"BuyHeroArrowPanel/Close/ButtonClose", "BuyHeroArrowPanel/GetGoldBtn/Button",
        "BuyHeroArrowPanel/BuyGoldBtn/Button"}},
      {"QuitPanel", {"QuitPanel/ButtonCancel", "QuitPanel/ButtonQuit"}},
      {"MessagePanel", {"MessagePanel/ButtonOK"}},
      {"SettingsPanel/Dialog",
       {"SettingsPanel/Dialog/Close", "SettingsPanel/Dialog/Rows/Language/Switch",
        "SettingsPanel/Dialog/Rows/LargeText/Switch",
        "SettingsPanel/Dialog/Rows/Palette/Switch", "SettingsPanel/Dialog/Rows/Motion/Switch",
        "SettingsPanel/Dialog/Rows/Music/Down", "SettingsPanel/Dialog/Rows/Music/Up",
        "SettingsPanel/Dialog/Rows/Sound/Down", "SettingsPanel/Dialog/Rows/Sound/Up"}},
  };
  BootMenu();
  // An ASSERT inside BootMenu leaves only that helper; without this check the test would go on
  // with a null menu.
  if (HasFatalFailure()) return;
  for (const auto& [panel, expected] : table) {
    GameObject* go = Find(panel);
    ASSERT_NE(go, nullptr) << panel;
    // The panel's state and place among its siblings are saved so each row of the table starts
    // from the same menu.
    bool was = go->activeSelf();
    int index = go->transform()->GetSiblingIndex();
    go->SetActive(true);
    // The last sibling is drawn over the others, which makes this panel the one a tap would meet
    // first.
    go->transform()->SetAsLastSibling();
    game->Step();
    std::vector<std::string> walk = TabWalk();
    std::set<std::string> seen(walk.begin(), walk.end());
    EXPECT_EQ(seen.size(), walk.size()) << panel << ": Tab came back to a control twice";
    EXPECT_EQ(seen, expected) << panel;
    go->transform()->SetSiblingIndex(index);
    go->SetActive(was);
    game->Step();
  }
}

// From the menu to a battle's start by keys alone: Enter presses what Tab focused, and
// a level on the grid's second page, out of view, is reached by scrolling to it.
TEST_F(MenuFocus, KeysAloneReachEveryLevelHeroAndArrow) {
  BootMenu();
  if (HasFatalFailure()) return;
  ui::EventSystem* events = ui::EventSystem::current();
  // A failed ASSERT in here leaves only the lambda.
  auto focusAndPress = [&](const std::string& path) {
    events->SetKeyboardFocus(nullptr);
    // Above the 36 level cells plus the panel's own buttons, so one pass can reach each of them.
    for (int i = 0; i < 60; ++i) {
      Press(KeyCode::Tab);
      GameObject* f = events->keyboardFocus();
      if (f && PathUnder(f, menu->gameObject()) == path) break;
    }
    GameObject* f = events->keyboardFocus();
    ASSERT_TRUE(f && PathUnder(f, menu->gameObject()) == path) << "Tab never reached " << path;
    Press(KeyCode::Return);
  };
  focusAndPress("MenuPanel/SelectMode/Level");
  ASSERT_TRUE(WaitFor([&] { return Shown("LevelPanel"); }, 5.0));
  std::vector<std::string> walk = TabWalk();
  int levels = 0;
  // Each match adds 1, each miss 0. Other buttons of the panel are in the walk too, but not in the
  // count.
  for (const auto& w : walk) levels += w.find("/Content/LevelBoard") != std::string::npos;
  // Fits under TabWalk's cap of 40; a grid of more than 40 levels would need a higher one.
  EXPECT_EQ(levels, 36);
  const std::string last = "LevelPanel/Scroll View/Viewport/Content/LevelBoard2/Level18";
  GameObject* cell = Find(last);
  GameObject* view = Find("LevelPanel/Scroll View/Viewport");
  ASSERT_TRUE(cell && view);
  // Both lambdas read the layout at each call, because scrolling moves the cell between checks.
  auto centre = [](GameObject* g) { return g->GetComponent<ui::RectTransform>()->ScreenCenter(); };
  auto viewRect = [&] { return view->GetComponent<ui::RectTransform>()->ScreenRect(); };
  // The walk may have left the grid scrolled anywhere. Focusing the first level brings back page
  // one, so the next check shows the last cell really starts out of view.
  events->SetKeyboardFocus(Find("LevelPanel/Scroll View/Viewport/Content/LevelBoard1/Level1"));
  game->Step();
  EXPECT_FALSE(viewRect().Contains(centre(cell))) << "back on the first page";
  events->SetKeyboardFocus(cell);
  game->Step();
  EXPECT_TRUE(viewRect().Contains(centre(cell))) << "focusing it scrolled it into view";

  focusAndPress("LevelPanel/Bg/ButtonHero");
  ASSERT_TRUE(WaitFor([&] { return Shown("HeroPanel"); }, 5.0));
  walk = TabWalk();
  int heroes = 0;
  for (const auto& w : walk) heroes += w.find("/Content/HeroItem") != std::string::npos;
  // A lower bound only: the wait above is for the panel to show, not for a number of cards.
  EXPECT_GE(heroes, 2);
  focusAndPress("HeroPanel/Bg/ButtonArrow");
  ASSERT_TRUE(WaitFor([&] { return Shown("ArrowPanel"); }, 5.0));
  focusAndPress("ArrowPanel/Bg/ButtonBack");
  EXPECT_TRUE(WaitFor([&] { return !Shown("ArrowPanel"); }, 5.0));
}

TEST_F(MenuFocus, ArrowsMoveToTheNearestControlThatWay) {
  BootMenu();
  if (HasFatalFailure()) return;
  GameObject* quit = Find("QuitPanel");
  ASSERT_NE(quit, nullptr);
  quit->SetActive(true);
  quit->transform()->SetAsLastSibling();
  game->Step();
  ui::EventSystem* events = ui::EventSystem::current();
  events->SetKeyboardFocus(Find("QuitPanel/ButtonCancel"));
  // The side is taken from the layout, so the test holds whichever way round the buttons stand.
  // With Cancel at x 800 and Quit at 1100, RightArrow goes to Quit and PadLeft comes back.
  bool cancelLeft =
      Find("QuitPanel/ButtonCancel")->GetComponent<ui::RectTransform>()->ScreenCenter().x <
      Find("QuitPanel/ButtonQuit")->GetComponent<ui::RectTransform>()->ScreenCenter().x;
  Press(cancelLeft ? KeyCode::RightArrow : KeyCode::LeftArrow);
  EXPECT_EQ(events->keyboardFocus(), Find("QuitPanel/ButtonQuit"));
  Press(cancelLeft ? KeyCode::PadLeft : KeyCode::PadRight);
  EXPECT_EQ(events->keyboardFocus(), Find("QuitPanel/ButtonCancel")) << "the d-pad as the arrows";
  // Enter presses the focused control: Cancel closes the dialog.
  Press(KeyCode::PadA);
  // No wait is needed: the dialog must be gone within the two frames Press runs.
  EXPECT_FALSE(Shown("QuitPanel"));
}

}  // namespace
}  // namespace qv::game::menu_test
