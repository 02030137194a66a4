/*
 * Checks line breaking against fixed character widths, so that expected breaks can be worked out
 * by hand, and then the UTF-8 helpers. Lines sends a single run through TextLayout::Build and
 * joins each line's pieces into a string, which lets the wrapping tests compare plain text. The
 * run test calls Build itself, because it needs the pieces, offsets and widths. A wrap width of 0
 * means no limit.
 */
#include "engine/ui/text_layout.h"

#include <gtest/gtest.h>

#include "engine/ui/utf8.h"

namespace qv::ui {
namespace {

// Latin characters 10 wide, CJK 20, lines 30 apart: wrap points are easy to reason about.
class FixedMeasurer : public TextMeasurer {
 public:
  float Advance(char32_t c) override { return c < 0x2E80 ? 10.0f : 20.0f; }
  float LineHeight() override { return 30.0f; }
  // Differs from LineHeight so that Height() shows which one it used: two lines give 24 + 30, not
  // 60.
  float FontHeight() override { return 24.0f; }
};

std::vector<std::string> Lines(const std::string& text, float wrap) {
  FixedMeasurer m;
  std::vector<TextRun> runs{{text, std::nullopt}};
  std::vector<std::string> out;
  for (const auto& line : TextLayout::Build(runs, m, wrap, 1.0f).lines) {
    std::string s;
    for (const auto& p : line.pieces) s += p.text;
    out.push_back(s);
  }
  return out;
}

using V = std::vector<std::string>;

TEST(TextLayout, LatinWrapsAtSpacesAndDropsTheSpaceAtTheBreak) {
  // "hello brave" would be 110 wide, so the line breaks after hello; "brave new" is 90, and world
  // would make it 150.
  EXPECT_EQ(Lines("hello brave new world", 100), (V{"hello", "brave new", "world"}));
  EXPECT_EQ(Lines("hello brave new world", 0), (V{"hello brave new world"}));
}

TEST(TextLayout, ChineseWrapsBetweenAnyTwoCharacters) {
  // Five characters per 100 units.
  EXPECT_EQ(Lines("合理调整角度力度可提高命中率", 100),
            (V{"合理调整角", "度力度可提", "高命中率"}));
}

TEST(TextLayout, ClosingPunctuationNeverStartsALine) {
  // "。" would start the second line; it takes the character before it along.
  EXPECT_EQ(Lines("金币不足无法。", 120), (V{"金币不足无", "法。"}));
  // Two 20-unit characters make exactly 40: a line as wide as the limit still fits.
  EXPECT_EQ(Lines("（括号）", 40), (V{"（括", "号）"}));
}

TEST(TextLayout, MixedTextBreaksBetweenLatinAndChinese) {
  EXPECT_EQ(Lines("Archer获得了100分", 100), (V{"Archer获得", "了100分"}));
}

TEST(TextLayout, AWordWiderThanTheLineIsCutBetweenCharacters) {
  // ij takes 20; the space and xy would bring it to 50, so xy moves down.
  EXPECT_EQ(Lines("abcdefghij xy", 40), (V{"abcd", "efgh", "ij", "xy"}));
}

TEST(TextLayout, NewlinesBreakAndEmptyLinesCount) {
  EXPECT_EQ(Lines("复活成功!\n继续游戏!", 0), (V{"复活成功!", "继续游戏!"}));
  // A newline at the very end opens one more empty line, while empty text has no lines at all.
  EXPECT_EQ(Lines("a\n\nb\n", 0), (V{"a", "", "b", ""}));
  EXPECT_TRUE(Lines("", 100).empty());
}

TEST(TextLayout, PiecesFollowRunsAcrossAWrap) {
  FixedMeasurer m;
  std::vector<TextRun> runs{{"ab ", std::nullopt}, {"cd ef", Color::Red()}};
  auto layout = TextLayout::Build(runs, m, 55, 1.0f);
  ASSERT_EQ(layout.lines.size(), 2u);
  ASSERT_EQ(layout.lines[0].pieces.size(), 2u);
  EXPECT_EQ(layout.lines[0].pieces[1].text, "cd");
  EXPECT_EQ(layout.lines[0].pieces[1].run, 1);
  EXPECT_FLOAT_EQ(layout.lines[0].pieces[1].x, 30);
  // "ab cd" takes 50 of the 55 units. The space after it would reach 60, but it neither forces an
  // earlier break nor counts in the width.
  EXPECT_FLOAT_EQ(layout.lines[0].width, 50);  // the trailing space hangs
  EXPECT_EQ(layout.lines[1].pieces.at(0).text, "ef");
  EXPECT_FLOAT_EQ(layout.Height(), 24 + 30);
}

TEST(Utf8, BackspaceRemovesWholeCharacters) {
  std::string s = "ab中文";
  ASSERT_TRUE(Utf8::PopBack(s));
  EXPECT_EQ(s, "ab中");
  ASSERT_TRUE(Utf8::PopBack(s));
  EXPECT_EQ(s, "ab");
  std::string broken = "a\xE4\xB8";  // a cut-off character goes a byte at a time
  Utf8::PopBack(broken);
  EXPECT_EQ(broken, "a\xE4");
  std::string empty;
  EXPECT_FALSE(Utf8::PopBack(empty));
  EXPECT_EQ(Utf8::Length("a中b"), 3u);
  EXPECT_EQ(Utf8::Prefix("中文名字", 2), "中文");
}

}  // namespace
}  // namespace qv::ui
