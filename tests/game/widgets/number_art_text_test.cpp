// The mode result titles in number art: the count's digits are number sprites, the "#"
// that parts the count from its word is a narrow gap and never drawn, the word stays text,
// and the title's Text keeps the value the screen gave it.
#include "game/widgets/number_art_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/data/language.h"
#include "tests/game/modes/modes_scene.h"

namespace qv::game {
namespace {

using testing::FixtureTables;
using testing::ModesScene;

struct Glyph {
  std::string name, text;
  float left, right;
};

std::vector<Glyph> Glyphs(GameObject* title) {
  std::vector<Glyph> out;
  for (Transform* child : title->transform()->children()) {
    GameObject* g = child->gameObject();
    if (!g->activeSelf()) continue;
    auto* rt = g->GetComponent<ui::RectTransform>();
    auto* text = g->GetComponent<ui::Text>();
    float x = rt->anchoredPosition().x;
    out.push_back({g->name, text ? text->text : "", x, x + rt->sizeDelta().x});
  }
  return out;
}

TEST(NumberArtText, ModeTitlesDrawDigitsAsArtAndTheHashAsAGap) {
  ModesScene s{FixtureTables().WithMenu()};
  ASSERT_TRUE(s.EnterMode(BattleMode::APPLE));
  s.AppleScreen()->Show(27, 54);
  s.game().Step();
  GameObject* title = s.Find("UIBattle/AppleEndPanel/ImageBackground/TitleText");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetComponent<ui::Text>()->text, "27#只");
  EXPECT_FALSE(title->GetComponent<ui::Text>()->enabled());

  auto glyphs = Glyphs(title);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].name, "Digit2");
  EXPECT_EQ(glyphs[1].name, "Digit7");
  EXPECT_EQ(glyphs[2].name, "Letters");
  EXPECT_EQ(glyphs[2].text, "只");
  const float digitWidth = glyphs[1].right - glyphs[1].left;
  const float gap = glyphs[2].left - glyphs[1].right;
  EXPECT_GT(gap, 0.0f);               // "#" leaves room between count and word...
  EXPECT_LT(gap, digitWidth * 0.5f);  // ...but less than a digit
  EXPECT_LT(glyphs[1].left, glyphs[0].right);  // the digits close up a little

  // A new count lays the title out again.
  s.AppleScreen()->Show(4, 8);
  s.game().Step();
  glyphs = Glyphs(title);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].name, "Digit4");
  EXPECT_EQ(glyphs[1].text, "只");
}

// In English the count's word is English too, one or many.
TEST(NumberArtText, TheWordAfterTheCountIsInThePlayersLanguage) {
  ModesScene s{FixtureTables().WithMenu()};
  ASSERT_TRUE(s.EnterMode(BattleMode::HUNTER));
  Language::Set(Language::kEnglish);
  struct Case {
    int count;
    const char* word;
  } cases[] = {{31, "birds"}, {1, "bird"}, {10, "birds"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    s.HunterScreen()->Show(c.count, c.count);
    s.game().Step();
    GameObject* title = s.Find("UIBattle/HunterEndPanel/ImageBackground/TitleText");
    ASSERT_NE(title, nullptr);
    std::vector<Glyph> glyphs = Glyphs(title);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs.back().text, c.word);
    EXPECT_EQ(glyphs.front().name, "Digit" + std::to_string(c.count).substr(0, 1));
  }
  // Switched back, the same title reads Chinese again.
  Language::Set(Language::kChinese);
  s.game().Step();
  GameObject* title = s.Find("UIBattle/HunterEndPanel/ImageBackground/TitleText");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(Glyphs(title).back().text, "个");
  Resources::SetVariant("");
}

}  // namespace
}  // namespace qv::game
