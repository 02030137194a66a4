/*
 * Checks colour markup in UI text: a table of markup strings, each with the exact runs Parse must
 * return, and then Strip, which must give back the text without the tags that applied. A run pairs
 * a stretch of text with an optional colour; nullopt means that no tag colours it. One pairing
 * rule governs both functions: a tag takes effect only when it is well formed and has its partner,
 * otherwise its characters stay in the text.
 */
#include "engine/ui/rich_text.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

const Color kRed = Color::FromBytes(255, 0, 0);
// Matches the hex form #00FF00; the name green is expected as (0, 128, 0) in the table.
const Color kGreen = Color::FromBytes(0, 255, 0);
// Hex #FF8C00 is (255, 140, 0), not the named orange, which the table expects as (255, 165, 0).
const Color kOrange = *Color::FromHex("#FF8C00");

struct Case {
  const char* markup;
  std::vector<TextRun> runs;
};

class RichTextCases : public ::testing::TestWithParam<Case> {};

// The whole vector is compared, so a wrong split fails even if the characters agree: an unclosed
// tag and the text after it must come back as one run.
TEST_P(RichTextCases, ParsesIntoRuns) {
  EXPECT_EQ(RichText::Parse(GetParam().markup), GetParam().runs) << GetParam().markup;
}

INSTANTIATE_TEST_SUITE_P(
    Markup, RichTextCases,
    ::testing::Values(Case{"plain", {{"plain", std::nullopt}}}, Case{"", {}},
                      // The game's own lines.
                      Case{"<color=red>购买失败。</color>", {{"购买失败。", kRed}}},
                      Case{"获得金币: <color=#FF8E00>30</color> + <color=#FF8E00>30</color>",
                           {{"获得金币: ", std::nullopt},
                            {"30", *Color::FromHex("#FF8E00")},
                            {" + ", std::nullopt},
                            {"30", *Color::FromHex("#FF8E00")}}},
                      Case{"<color=#A3A148FF>复活成功!\n继续游戏!</color>",
                           {{"复活成功!\n继续游戏!", *Color::FromHex("#A3A148FF")}}},
                      // Nested: the inner colour wins inside, the outer comes back after it.
                      Case{"<color=red>a<color=#00FF00>b</color>c</color>",
                           {{"a", kRed}, {"b", kGreen}, {"c", kRed}}},
                      // #RRGGBBAA keeps its alpha; names and hex are case-blind.
                      Case{"<COLOR=#d7da4680>x</Color>",
                           {{"x", Color::FromBytes(0xD7, 0xDA, 0x46, 0x80)}}},
                      Case{"<color=orange>o</color>", {{"o", Color::FromBytes(255, 165, 0)}}},
                      Case{"<color=#FF8C00>请稍候......</color>", {{"请稍候......", kOrange}}},
                      // Malformed or unpaired tags are text.
                      Case{"<color=nope>x</color>", {{"<color=nope>x</color>", std::nullopt}}},
                      Case{"<color=#12345>x</color>", {{"<color=#12345>x</color>", std::nullopt}}},
                      Case{"<color=red>never closed", {{"<color=red>never closed", std::nullopt}}},
                      Case{"closed</color> only", {{"closed</color> only", std::nullopt}}},
                      Case{"a < b > c", {{"a < b > c", std::nullopt}}},
                      Case{"<b>bold</b>", {{"<b>bold</b>", std::nullopt}}},
                      // An unclosed outer tag stays literal while the inner pair applies.
                      Case{"<color=red><color=green>g</color>",
                           {{"<color=red>", std::nullopt}, {"g", Color::FromBytes(0, 128, 0)}}},
                      Case{"<color=red", {{"<color=red", std::nullopt}}}));

TEST(RichText, StripKeepsTheShownText) {
  EXPECT_EQ(RichText::Strip("<color=red>英 雄 战 死</color>"), "英 雄 战 死");
  // With no closing tag the opening one counts as text, so nothing is removed.
  EXPECT_EQ(RichText::Strip("<color=red>open"), "<color=red>open");
}

}  // namespace
}  // namespace qv::ui
