// The weekly sign-in through the real menu scene, on a pinned clock: the first run, one
// sign-in a day, the item days and the advertisement's second grant (reward "9" through
// the bridge), a new week from Monday and a whole week.
#include "game/widgets/sign_view.h"

#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

// 21 December 2026 is a Monday.
constexpr int kYear = 2026, kMonth = 12, kMonday = 21;

class SignViewTest : public MenuTest {
 protected:
  /// Opens the menu on that day (a new visit of the scene) and the sign-in view.
  SignView* OpenOn(int month, int day) {
    Clock::Set(kYear, month, day, 9, 30);
    OpenMenu();
    if (HasFatalFailure()) return nullptr;
    Tap("MenuPanel/leftMiddle/ButtonSignView/ButtonSign");
    EXPECT_TRUE(Shown("SignViewPanel"));
    return Find("SignViewPanel")->GetComponent<SignView>();
  }
  std::string Toggle(int day) const { return "SignViewPanel/Toggles/Toggle" + std::to_string(day); }
  bool Signed(int day) const { return Shown(Toggle(day) + "/Checkmark/line"); }
  void Sign(int day) { Tap(Toggle(day)); }
  static bool Owns(int id) {
    const auto& items = UserData::Instance().items;
    return std::find(items.begin(), items.end(), id) != items.end();
  }
};

TEST_F(SignViewTest, AFirstRunSignsDayOneOncePerDay) {
  Boot();
  UserData& user = UserData::Instance();
  user.coins = 60;
  SignView* view = OpenOn(kMonth, 23);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Shown(Toggle(1)));
  EXPECT_FALSE(Shown(Toggle(2)));
  EXPECT_FALSE(Signed(1));
  EXPECT_FALSE(Shown("SignViewPanel/Board/ButtonDouble"));

  Sign(1);
  EXPECT_EQ(user.coins, 80);
  EXPECT_EQ(Prefs::GetInt("SignNum", 0), 1);
  auto stored = LocalDateTime::Parse(Prefs::GetString("SignData"));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->SameDay(*LocalDateTime::Make(kYear, kMonth, 23)));
  EXPECT_EQ(Prefs::GetInt("Coins", 0), 80) << "the grant is saved";
  EXPECT_TRUE(Signed(1));
  EXPECT_TRUE(Shown("SignViewPanel/Board/ButtonDouble"));
  EXPECT_EQ(menu->coinList[0]->golds()[4]->sprite->path, "Texture2D/Level_g8");

  // Once a day: the signed toggle no longer reacts, and nothing else signs today.
  Sign(1);
  view->OnSignClick();
  EXPECT_EQ(user.coins, 80);
  EXPECT_EQ(view->signNum, 1);

  // Later the same day, in a new visit: day 1 signed, nothing to sign.
  Clock::Set(kYear, kMonth, 23, 22, 0);
  OpenMenu();
  Tap("MenuPanel/leftMiddle/ButtonSignView/ButtonSign");
  EXPECT_TRUE(Signed(1));
  EXPECT_FALSE(Shown(Toggle(2)));
  Tap("SignViewPanel/Board/Close");
  EXPECT_FALSE(Shown("SignViewPanel"));
}

TEST_F(SignViewTest, AnItemDayGivesTheItemAndTheAdvertisementItsCoins) {
  Boot();
  UserData& user = UserData::Instance();
  user.coins = 0;
  user.items = {};
  OpenOn(kMonth, kMonday);
  Sign(1);
  ASSERT_EQ(user.coins, 20);

  OpenOn(kMonth, kMonday + 1);
  EXPECT_TRUE(Signed(1));
  EXPECT_TRUE(Shown(Toggle(2)));
  EXPECT_FALSE(Signed(2));
  Sign(2);
  EXPECT_TRUE(Owns(1));
  EXPECT_EQ(user.coins, 20);
  // Off Android the advertisement's reward "9" comes at once, to the open sign-in view.
  Tap("SignViewPanel/Board/ButtonDouble");
  EXPECT_EQ(user.coins, 50);
  EXPECT_EQ(Prefs::GetInt("Coins", 0), 50);
  EXPECT_FALSE(Shown("SignViewPanel/Board/ButtonDouble"));
  EXPECT_EQ(std::count(user.items.begin(), user.items.end(), 1), 1);
}

TEST_F(SignViewTest, ANewWeekStartsOnMonday) {
  Boot();
  UserData& user = UserData::Instance();
  user.coins = 0;
  OpenOn(kMonth, 26);  // Saturday
  Sign(1);
  OpenOn(kMonth, 27);  // Sunday: the same week goes on
  EXPECT_TRUE(Signed(1));
  EXPECT_TRUE(Shown(Toggle(2)));

  SignView* view = OpenOn(kMonth, 28);  // Monday
  EXPECT_EQ(view->signNum, 0);
  EXPECT_FALSE(Prefs::HasKey("SignNum"));
  EXPECT_FALSE(Prefs::HasKey("SignData"));
  EXPECT_FALSE(Signed(1));
  EXPECT_FALSE(Shown(Toggle(2)));
  Sign(1);
  EXPECT_EQ(user.coins, 40);
  EXPECT_EQ(Prefs::GetInt("SignNum", 0), 1);
}

TEST_F(SignViewTest, AWholeWeekGrantsTheSevenRewardsInTurn) {
  Boot();
  UserData& user = UserData::Instance();
  user.coins = 0;
  user.items = {};
  struct Day {
    int coins;  // balance after signing
    int item;   // item granted (0: none)
  };
  const Day week[] = {{20, 0}, {20, 1}, {60, 0}, {60, 2}, {120, 0}, {220, 0}, {220, 8}};
  for (int d = 0; d < 7; ++d) {
    SCOPED_TRACE("day " + std::to_string(d + 1));
    OpenOn(kMonth, kMonday + d);
    for (int k = 1; k <= d; ++k) EXPECT_TRUE(Signed(k));
    Sign(d + 1);
    EXPECT_EQ(user.coins, week[d].coins);
    if (week[d].item) {
      EXPECT_TRUE(Owns(week[d].item));
    }
    EXPECT_EQ(Prefs::GetInt("SignNum", 0), d + 1);
  }
  EXPECT_EQ(user.items, (std::vector<int>{1, 2, 8}));
  OpenOn(kMonth, kMonday + 7);
  EXPECT_FALSE(Signed(1));
  Sign(1);
  EXPECT_EQ(user.coins, 240);
}

TEST_F(SignViewTest, OwnedItemsTurnTheirDaysIntoCoins) {
  Boot();
  UserData& user = UserData::Instance();
  user.coins = 0;
  user.items = {1, 8};
  Prefs::SetInt("SignNum", 6);
  Prefs::SetString("SignData", LocalDateTime::Make(kYear, kMonth, 26)->ToIsoString());
  SignView* view = OpenOn(kMonth, 27);  // Sunday, day 7 to sign
  ASSERT_EQ(view->awardImage.size(), 7u);
  EXPECT_EQ(view->awardImage[1]->sprite->path, "SignViewPanel/signGiftGold30");
  EXPECT_EQ(view->awardImage[3]->sprite->path, "Texture2D/Menu/SignItem2") << "item 2 not owned";
  EXPECT_EQ(view->awardImage[6]->sprite->path, "SignViewPanel/signGiftGold200");
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(Signed(k));
  Sign(7);
  EXPECT_EQ(user.coins, 120);
  EXPECT_EQ(user.items, (std::vector<int>{1, 8}));
  Tap("SignViewPanel/Board/ButtonDouble");
  EXPECT_EQ(user.coins, 240);
}

TEST_F(SignViewTest, AStoredDateThatDoesNotReadCountsAsNoSignIn) {
  Boot();
  UserData::Instance().coins = 0;
  Prefs::SetInt("SignNum", 3);
  Prefs::SetString("SignData", "yesterday-ish");
  SignView* view = OpenOn(kMonth, 23);
  EXPECT_EQ(view->signNum, 0);
  Sign(1);
  EXPECT_EQ(UserData::Instance().coins, 20);
}

}  // namespace
}  // namespace qv::game::menu_test
