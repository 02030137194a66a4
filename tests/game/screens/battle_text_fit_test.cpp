// Every text of the battle's screens — the HUD, the pause and notice dialogs, the share
// dialog and each mode's result screen — fits its box in Chinese and in English, on 4:3
// and 16:9 screens, measured as the UI lays it out.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/resources.h"
#include "game/battle/game_panel.h"
#include "game/data/language.h"
#include "game/net/pvp_battle.h"
#include "game/screens/message_panel.h"
#include "tests/game/screens/battle_scene.h"
#include "tests/game/text_fit.h"

namespace qv::game {
namespace {

using testing::BattleScene;
using testing::FixtureTables;
using testing::LevelRowText;

class BattleTextFit : public ::testing::Test {
 protected:
  void TearDown() override {
    ui::Text::SetTranslator({});
    Resources::SetVariant("");
  }
};

TEST_F(BattleTextFit, NoTextOverflowsItsBoxAtFourThreeAndSixteenNineInBothLanguages) {
  for (const char* language : {Language::kChinese, Language::kEnglish})
    for (auto [w, h] : {std::pair{1440, 1080}, std::pair{1920, 1080}}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(w) + "x" + std::to_string(h));
      BattleScene s(FixtureTables()
                        .Add("LevelTable", {LevelRowText(1, "1", 1, 10, 1500, 10)})
                        .WithMenu(),
                    w, h);
      ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
      Language::Set(language);
      GameObject* root = s.Ui()->gameObject();
      // Every panel and dialog at once: only their layout is measured.
      for (Transform* child : root->transform()->children()) child->gameObject()->SetActive(true);
      s.game().Step();
      testing::TextFit fit = testing::MeasureTexts(root);
      for (const std::string& overflow : fit.overflows) ADD_FAILURE() << overflow;
      EXPECT_GT(fit.measured, 20);
      Language::Set(Language::kChinese);
    }
}

// Every text the battle's notice dialog (in either look), the HUD's call-out and the
// reconnect plates can show fits on the narrowest screen in English, and has its
// English.
TEST_F(BattleTextFit, EveryNoticeFitsItsBoxInEnglish) {
  enum class Box { Plain, Continue, Callout, Reconnecting, OpponentAway };
  struct Notice {
    std::string text;
    Box box;
  } notices[] = {
      {"金币不足，无法补给", Box::Plain},
      {"金币不足，无法复活，再次尝试免费复活噢", Box::Plain},
      {"金币不足，无法补给，再次尝试免费补给噢", Box::Plain},
      {"复活成功!\n继续游戏!", Box::Continue},
      {"<color=#A3A148FF>复活成功!\n继续游戏!</color>", Box::Continue},
      {"成功领取箭矢！\n继续游戏！", Box::Continue},
      {"本局已经复活，无法复活！", Box::Continue},
      {"<color=red>分享未成功</color>", Box::Continue},
      {"<color=#FF8C00>分享成功，关闭提示框复活。</color>", Box::Continue},
      {PVPBattle::kOpponentLeft, Box::Callout},
      {PVPBattle::kConnectionLost, Box::Callout},
      {GamePanel::ReconnectingText(20), Box::Reconnecting},
      {GamePanel::OpponentAwayText(20), Box::OpponentAway},
  };
  BattleScene s(FixtureTables().Add("LevelTable", {LevelRowText(1, "1", 1, 10, 30, 10)}).WithMenu(),
                1440, 1080);
  ASSERT_TRUE(s.Enter([](UserData& u) { u.levelId = 1; }));
  Language::Set(Language::kEnglish);
  MessagePanel* dialog = s.Message();
  GamePanel* hud = s.Hud();
  ASSERT_TRUE(dialog && hud);
  for (const Notice& n : notices) {
    SCOPED_TRACE(n.text);
    EXPECT_NE(Language::Tr(n.text), n.text) << "no English";
    GameObject* box = hud->gameObject();
    switch (n.box) {
      case Box::Plain:
      case Box::Continue:
        dialog->ShowMessage(n.text, n.box == Box::Continue, {});
        box = dialog->gameObject();
        break;
      case Box::Callout: hud->ShowCallout(n.text, 5); break;
      case Box::Reconnecting: hud->ShowReconnecting(20); break;
      case Box::OpponentAway: hud->ShowOpponentAway(20, {0, 0}); break;
    }
    s.game().Step();
    testing::TextFit fit = testing::MeasureTexts(box);
    EXPECT_GE(fit.measured, 1);
    for (const std::string& overflow : fit.overflows) ADD_FAILURE() << overflow;
    dialog->gameObject()->SetActive(false);
    if (ui::Text* callout = hud->calloutText.Get()) callout->gameObject()->SetActive(false);
    hud->ShowReconnecting(-1);
    hud->ShowOpponentAway(-1, {});
  }
  Language::Set(Language::kChinese);
}

}  // namespace
}  // namespace qv::game
