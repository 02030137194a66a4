// The promotion pop-up in the real menu scene: the bridge's switches, one offer picture
// at a time, one action per button however often it opens, and buying product 5.
#include "game/platform/tui_song_manager.h"

#include <algorithm>

#include "engine/ui/button.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game {
namespace {

using menu_test::MenuTest;

class TuiSongTest : public MenuTest {
 protected:
  static constexpr const char* kPopUp = "TuiSongManager/tuisong02";

  // Goes in by message, with the index as decimal text, so the receiver's parsing is exercised
  // too. The frame stepped afterwards comes before any visibility check. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void Offer(int index) {
    GameObject* host = SceneManager::FindWithTag("TuiSongManager");
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->SendMessage("ShowYHPanle", std::to_string(index)));
    game->Step();
  }
  // Gathers every visible picture, so comparing with a one-element list proves both that the right
  // one shows and that the other three are hidden.
  std::vector<int> PicturesShown() const {
    std::vector<int> out;
    for (int i = 1; i <= 4; ++i)
      if (Shown(std::string(kPopUp) + "/Image0" + std::to_string(i))) out.push_back(i);
    return out;
  }
};

TEST_F(TuiSongTest, SwitchesDecideWhetherAnOfferShows) {
  BootMenu();
  SDK::tuisong = 1;
  Offer(1);
  EXPECT_FALSE(Shown(kPopUp)) << "another pop-up family is selected";

  SDK::tuisong = 2;
  // Indexed by offer number: entry 2 is 0, so offer 2 stays hidden, while entries 3 and 4 are 1
  // and let those offers through.
  SDK::tuisongkaiguan = {0, 1, 0, 1, 1};
  Offer(2);
  EXPECT_FALSE(Shown(kPopUp)) << "offer 2 is switched off";
  Offer(0);
  EXPECT_FALSE(Shown(kPopUp)) << "there is no offer 0";

  Offer(3);
  EXPECT_TRUE(Shown(kPopUp));
  EXPECT_EQ(PicturesShown(), std::vector<int>{3});
  EXPECT_EQ(TuiSongManager::ins()->curIndex, 3);
  Offer(4);
  EXPECT_EQ(PicturesShown(), std::vector<int>{4});
}

TEST_F(TuiSongTest, EachButtonKeepsOneActionAndBuyGrantsProductFive) {
  BootMenu();
  SDK::tuisong = 2;
  UserData::Instance().coins = 30;
  Offer(1);
  // Opened again without closing, so a handler added on each opening would show up below as a
  // listener count of 2.
  Offer(1);
  for (const char* name : {"closeButton", "buyButton"}) {
    auto* button = Find(std::string(kPopUp) + "/" + name)->GetComponent<ui::Button>();
    EXPECT_EQ(button->onClick.listenerCount(), 1) << name;
    EXPECT_TRUE(button->onClick.persistentCalls.empty()) << name;
  }
  Tap(std::string(kPopUp) + "/closeButton");
  EXPECT_FALSE(Shown(kPopUp));

  Offer(2);
  Tap(std::string(kPopUp) + "/buyButton");
  EXPECT_FALSE(Shown(kPopUp));
  const UserData& user = UserData::Instance();
  // The starting 30 plus 100 for a single grant; a buy action that ran twice would leave 230.
  EXPECT_EQ(user.coins, 130) << "off Android the purchase completes at once";
  EXPECT_EQ(user.oneBuyTF, 1);
  EXPECT_EQ(std::count(user.items.begin(), user.items.end(), 2), 1);
}

}  // namespace
}  // namespace qv::game
