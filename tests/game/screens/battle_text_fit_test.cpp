// Every text of the battle's screens — the HUD, the pause and notice dialogs, the share
// dialog and each mode's result screen — fits its box in Chinese and in English, on 4:3
// and 16:9 screens, measured as the UI lays it out.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/resources.h"
#include "game/data/language.h"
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

}  // namespace
}  // namespace qv::game
