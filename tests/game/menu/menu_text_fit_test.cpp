// Every text of the menu's layout fits the box it is laid out in, in Chinese and in English, on the narrowest (4:3),
// the reference (16:9) and the widest (2:1) screens: a one-line text is no wider than its
// rect, a wrapping one no taller, and one that shrinks to fit does fit at its smallest
// size. The layout is measured as the UI lays it out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/data/language.h"
#include "tests/game/menu/menu_fixture.h"

namespace qv::game::menu_test {
namespace {

std::string PathOf(const GameObject* go) {
  std::string path = go->name;
  for (Transform* t = go->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name + "/" + path;
  return path;
}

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
    int measured = 0;
    for (ui::Text* t : root->GetComponentsInChildren<ui::Text>()) {
      if (t->text.empty() || !t->gameObject()->activeInHierarchy()) continue;
      auto* rt = t->gameObject()->GetComponent<ui::RectTransform>();
      if (!rt) continue;
      const ui::Rect box = rt->rect();
      ++measured;
      // A text that shrinks to fit is measured at the smallest size it may take.
      const bool fit = t->resizeTextForBestFit;
      const int size = t->fontSize;
      if (fit) {
        t->resizeTextForBestFit = false;
        t->fontSize = t->resizeTextMinSize;
      }
      if (t->horizontalOverflow == ui::HorizontalWrapMode::Overflow)
        EXPECT_LE(t->preferredWidth(), box.width + 1.0f) << PathOf(t->gameObject()) << " \"" << t->shownText() << "\"";
      else
        EXPECT_LE(t->preferredHeight(), box.height + 1.0f) << PathOf(t->gameObject()) << " \"" << t->shownText() << "\"";
      t->resizeTextForBestFit = fit;
      t->fontSize = size;
    }
    EXPECT_GT(measured, 40);
    game.reset();
    Fresh();
  }
}

}  // namespace
}  // namespace qv::game::menu_test
