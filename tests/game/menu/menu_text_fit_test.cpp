// Every text of the menu's layout fits the box it is laid out in, in Chinese and in
// English, on the narrowest (4:3), the reference (16:9) and the widest (2:1) screens: a
// one-line text is no wider than its rect, a wrapping one no taller, and one that shrinks
// to fit does fit at its smallest size. The layout is measured as the UI lays it out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/ui/text.h"
#include "game/data/language.h"
#include "tests/game/menu/menu_fixture.h"
#include "tests/game/text_fit.h"

namespace qv::game::menu_test {
namespace {

class MenuTextFit : public MenuTest {
 protected:
  void TearDown() override {
    MenuTest::TearDown();
    ui::Text::SetTranslator({});
    Resources::SetVariant("");
  }
};

TEST_F(MenuTextFit, NoTextOverflowsItsBoxAtFourThreeSixteenNineAndTwoOneInBothLanguages) {
  for (const char* language : {Language::kChinese, Language::kEnglish})
  for (auto [w, h] : {std::pair{1440, 1080}, std::pair{1920, 1080}, std::pair{2160, 1080}}) {
    SCOPED_TRACE(std::string(language) + " " + std::to_string(w) + "x" + std::to_string(h));
    Boot(Options(w, h));
    if (HasFatalFailure()) return;
    Language::Set(language);
    OpenMenu();
    if (HasFatalFailure()) return;
    GameObject* root = menu->gameObject();
    // Every panel and dialog at once: only their layout is measured.
    for (Transform* child : root->transform()->children()) child->gameObject()->SetActive(true);
    game->Step();
    testing::TextFit fit = testing::MeasureTexts(root);
    for (const std::string& overflow : fit.overflows) ADD_FAILURE() << overflow;
    EXPECT_GT(fit.measured, 40);
    game.reset();
    Fresh();
  }
}

}  // namespace
}  // namespace qv::game::menu_test
