// The panels' advertisement triggers: what each known panel asks the host for when it
// becomes visible, and the promotion pop-up's counter across menu visits.
#include "game/screens/panel_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/app/headless_driver.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "game/data/user_data.h"
#include "game/platform/sdk.h"
#include "tests/game/screens/battle_scene.h"

namespace qv::game {
namespace {

using testing::RecordingHost;

// The promotion pop-up as the menu will hold it: a tagged object that hears "ShowYHPanle".
std::vector<std::string>& PopUps() {
  static std::vector<std::string> shown;
  return shown;
}
class PromotionProbe : public Component {
  QV_COMPONENT(PromotionProbe)

 public:
  void ShowYHPanle(const std::string& index) { PopUps().push_back(index); }
  static void RegisterMessages(MessageTable<PromotionProbe>& m) {
    m.Add("ShowYHPanle", &PromotionProbe::ShowYHPanle);
  }
};
QV_REGISTER_COMPONENT(PromotionProbe)

class PanelTriggers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.ok());
    SDK::ResetState();
    PanelManager::ResetState();
    UserData::Instance().Reset();
    SDK::SetHost(std::make_unique<RecordingHost>(calls, true));
    PopUps().clear();
  }
  void TearDown() override {
    SDK::ResetState();
    PanelManager::ResetState();
    UserData::Instance().Reset();
  }
  /// Makes a hidden panel of that name with the trigger, and shows it.
  GameObject* Show(const std::string& name) {
    GameObject* go = GameObject::Create(name);
    go->SetActive(false);
    go->AddComponent<PanelManager>();
    go->SetActive(true);
    return go;
  }

  HeadlessDriver game;
  std::vector<std::string> calls;
};

TEST_F(PanelTriggers, EachKnownPanelAsksForItsAdvertisements) {
  PanelManager::isFirst = true;  // past the first menu: the promotion step may run
  const std::map<std::string, std::vector<std::string>> expected = {
      {"MenuPanel",
       {"GameADprestrain(8)", "GameADprestrain(9)", "CloseBannerAD()", "GameADprestrain(1)"}},
      {"StorePanel", {"GameADprestrain(2)"}},
      {"RankPanel", {"GameAD(1)"}},
      {"HeroPanel", {"GameBannerADprestrain()"}},
      {"GamePanel",
       {"GameBannerADshow()", "GameADprestrain(3)", "GameADprestrain(4)", "GameADprestrain(7)"}},
      {"LevelEndPanel", {"GameAD(3)", "GameADprestrain(11)", "GameADprestrain(12)"}},
      {"EndlessEndPanel", {"GameAD(3)"}},
      {"AppleEndPanel", {"GameAD(3)"}},
      {"HunterEndPanel", {"GameAD(3)"}},
      {"PVPEndPanel", {"GameAD(3)"}},
      {"PausePanel", {}},
      {"levelendpanel", {}},
  };
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    calls.clear();
    GameObject* panel = Show(name);
    EXPECT_EQ(calls, want);
    // Every time it becomes visible, not only the first.
    panel->SetActive(false);
    calls.clear();
    panel->SetActive(true);
    EXPECT_EQ(calls, want);
  }
}

TEST_F(PanelTriggers, RemovedAdvertisementsSilenceTheAdsButNotTheBanner) {
  UserData::Instance().adtf = 1;
  Show("GamePanel");
  EXPECT_EQ(calls, (std::vector<std::string>{"GameBannerADshow()"}));
}

TEST_F(PanelTriggers, PromotionOnTheThirdQualifyingMenuThenEverySecond) {
  GameObject* host = GameObject::Create("TuiSongManager");
  host->tag = "TuiSongManager";
  host->AddComponent<PromotionProbe>();
  // A seed whose first draws all pass the 95 % chance, so every visit qualifies.
  Random::Seed(7);
  for (int i = 0; i < 8; ++i) ASSERT_LT(Random::Value(), PanelManager::kPromotionChance);
  Random::Seed(7);

  GameObject* menu = Show("MenuPanel");  // the run's first menu: nothing
  EXPECT_TRUE(PanelManager::isFirst);
  std::vector<int> popUpAt;
  for (int visit = 1; visit <= 7; ++visit) {
    menu->SetActive(false);
    size_t before = PopUps().size();
    menu->SetActive(true);
    if (PopUps().size() > before) popUpAt.push_back(visit);
  }
  EXPECT_EQ(popUpAt, (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(PopUps(), (std::vector<std::string>{"1", "1", "1"}));
}

TEST_F(PanelTriggers, NoPromotionOnceTheOfferIsBoughtOrWithoutThePopUp) {
  Random::Seed(7);
  GameObject* menu = Show("MenuPanel");
  for (int visit = 0; visit < 6; ++visit) {  // no pop-up object: skipped quietly
    menu->SetActive(false);
    menu->SetActive(true);
  }
  GameObject* host = GameObject::Create("TuiSongManager");
  host->tag = "TuiSongManager";
  host->AddComponent<PromotionProbe>();
  UserData::Instance().oneBuyTF = 1;
  for (int visit = 0; visit < 6; ++visit) {
    menu->SetActive(false);
    menu->SetActive(true);
  }
  EXPECT_TRUE(PopUps().empty());
}

}  // namespace
}  // namespace qv::game
