// The English table: exact texts, texts the code builds around numbers and names, and
// what is left alone.
#include "game/data/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/resources.h"
#include "game/data/language.h"

namespace qv::game {
namespace {

StringTable Sample() {
  StringTable t;
  t.Add("设置", "Settings");
  t.Add("我", "Me");
  t.Add("{0}金币", "{0} coins");
  t.Add("第{0}天", "Day {0}");
  t.Add("获得金币: <color=#FF8E00>{0}</color>", "Coins: <color=#FF8E00>{0}</color>");
  t.Add("获得金币: <color=#FF8E00>{0}</color> + <color=#FF8E00>{1}</color>",
        "Coins: <color=#FF8E00>{0}</color> + <color=#FF8E00>{1}</color>");
  t.Add("恭喜你击败了{0}，离王者又近了一步", "You beat {0}!");
  t.Add("{0}对{1}", "{1} vs {0}");
  t.Add("{0}", "everything");  // a bare slot would swallow every text: ignored as a pattern
  return t;
}

TEST(StringTable, TranslatesExactTextsAndTextsBuiltAroundNumbersAndNames) {
  const StringTable t = Sample();
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"设置", "Settings"},
      {"1300金币", "1,300 coins"},  // whole numbers grouped for English
      {"20金币", "20 coins"},
      {"1234567金币", "1,234,567 coins"},
      {"第7天", "Day 7"},
      {"获得金币: <color=#FF8E00>30</color>", "Coins: <color=#FF8E00>30</color>"},
      // The two-part text is not taken by the one-part pattern it starts like.
      {"获得金币: <color=#FF8E00>30</color> + <color=#FF8E00>30</color>",
       "Coins: <color=#FF8E00>30</color> + <color=#FF8E00>30</color>"},
      {"恭喜你击败了小李，离王者又近了一步", "You beat 小李!"},
      {"恭喜你击败了我，离王者又近了一步", "You beat 我!"},  // a name is shown as written
      {"甲对乙", "乙 vs 甲"},                                 // slots may change places
      {"没有这句", "没有这句"},
      {"金币", "金币"},  // a slot never matches nothing
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(t.Translate(c.in), c.out) << c.in;
  EXPECT_EQ(t.Translate("{0}"), "everything") << "still an exact entry";
}

TEST(StringTable, ParsesOnlyAnObjectOfTexts) {
  std::string error;
  StringTable ok;
  EXPECT_TRUE(ok.Parse(R"({"开": "On", "第{0}关": "Level {0}"})", error)) << error;
  EXPECT_EQ(ok.Translate("第3关"), "Level 3");
  for (const char* bad : {"[]", "{\"开\": 1}", "{not json"}) {
    StringTable t;
    error.clear();
    EXPECT_FALSE(t.Parse(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(StringTable, ShippedEnglishTableLoadsAndCoversTheMenu) {
  Resources::SetRoots({std::string(QV_SOURCE_DIR) + "/content"});
  const StringTable& en = Language::EnglishTable();
  Resources::SetRoots({});
  ASSERT_GT(en.size(), 0u) << "content/strings/en.json did not load";
  EXPECT_EQ(en.Translate("开始战斗"), "Fight!");
  EXPECT_EQ(en.Translate("本关奖励金币：1500"), "Reward: 1,500 coins");
  EXPECT_EQ(en.Translate("中文"), "中文") << "the language switch names Chinese in Chinese";
}

TEST(Language, FollowsTheDevicesFirstLanguage) {
  const struct {
    std::vector<std::string> locales;
    const char* language;
  } cases[] = {
      {{}, Language::kChinese},
      {{"zh_CN"}, Language::kChinese},
      {{"zh-Hant"}, Language::kChinese},
      {{"ZH"}, Language::kChinese},
      {{"C"}, Language::kChinese},
      {{"POSIX"}, Language::kChinese},
      {{"en_US"}, Language::kEnglish},
      {{"fr_FR", "zh_CN"}, Language::kEnglish},  // the first choice decides
      {{"de"}, Language::kEnglish},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Language::FromLocales(c.locales), c.language)
        << (c.locales.empty() ? "none" : c.locales.front());
}

}  // namespace
}  // namespace qv::game
