// The table file format and the generic table: header lines, line ends, blank
// lines, ids that end a table, duplicates, short lines and the parse functions.
#include "game/data/table.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "game/data/hero_row.h"
#include "game/data/level_row.h"
#include "game/data/rank_row.h"
#include "game/data/store_row.h"

namespace qv::game {
namespace {

// Pins down how a table's text becomes rows, using short tables built from this header and Rank
// lines. LoadData splits the text at CR LF, passes over three header lines and converts the rest
// row by row until the text ends, an id reads as 0 or a line is too short. The tests then look at
// the loaded flag, the row count and the row pointers, which do not always agree with each other.
// The last tests call the field parsers directly, since their fallback values explain several of
// the table results. LogCapture is created before the call whose message it should catch.
const std::string kHeader =
    "Id,Name,Score,MyRank,Notes\r\nint,text,int,int,text\r\n编号,名字,分数,排名,备注\r\n";

// Writes the five fields a RankRow needs, with the CR LF that ends a line.
std::string Rank(int id, const std::string& name = "x") {
  return std::to_string(id) + "," + name + ",10,1,note\r\n";
}

TEST(Table, ThreeOrFewerLinesGiveAnEmptyLoadedTable) {
  // No text, two lines and exactly three lines: a table without data still counts as loaded.
  for (const std::string& text : {std::string(), std::string("a\r\nb\r\n"), kHeader}) {
    Table<RankRow> t;
    t.LoadData(text);
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.RowCount(), 0);
    EXPECT_EQ(t.FirstRow(), nullptr);
    EXPECT_EQ(t.LastRow(), nullptr);
  }
}

TEST(Table, LinesEndingInLfAloneAreOneLine) {
  Table<RankRow> t;
  // With no CR LF in it the whole text is one line and is taken as a header, so both rows vanish
  // without the load failing.
  t.LoadData("h1\nh2\nh3\n1,a,10,1,n\n2,b,20,2,n\n");
  EXPECT_TRUE(t.IsLoaded());
  EXPECT_EQ(t.RowCount(), 0);
}

TEST(Table, BlankLinesAreSkippedAndDoNotCountAsHeaders) {
  Table<RankRow> t;
  // The headers are the first three lines that are not blank. If blank lines counted, the headers
  // would end before h2, and h2 would be read as a row.
  t.LoadData("\r\nh1\r\n\r\nh2\r\n\r\n\r\nh3\r\n\r\n" + Rank(4) + "\r\n" + Rank(7) + "\r\n");
  ASSERT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.FirstRow()->Id, 4);
  EXPECT_EQ(t.LastRow()->Id, 7);
  EXPECT_EQ(t.GetRows()[1]->Id, 7);
}

TEST(Table, IdZeroEndsTheTableButFirstAndLastRowStillPointAtIt) {
  Table<RankRow> first;
  // Rows 1 and 2 are sound but come after the 0, so they are not read.
  first.LoadData(kHeader + "0,zero,1,1,n\r\n" + Rank(1) + Rank(2));
  EXPECT_TRUE(first.IsLoaded());
  EXPECT_EQ(first.RowCount(), 0);
  ASSERT_NE(first.FirstRow(), nullptr);
  EXPECT_EQ(first.FirstRow()->Id, 0);

  Table<RankRow> last;
  // The id abc parses as 0 and ends the table as a written 0 does. The row is converted before its
  // id is tested, which is why its Name is filled although it is not counted.
  last.LoadData(kHeader + Rank(1) + Rank(2) + "abc,not a number,1,1,n\r\n");
  EXPECT_TRUE(last.IsLoaded());
  EXPECT_EQ(last.RowCount(), 2);
  ASSERT_NE(last.LastRow(), nullptr);
  EXPECT_EQ(last.LastRow()->Id, 0);
  EXPECT_EQ(last.LastRow()->Name, "not a number");
  EXPECT_EQ(last.FirstRow(), last.GetRow(1));
}

TEST(Table, DuplicateIdKeepsTheFirstWithAWarning) {
  LogCapture log;
  Table<RankRow> t;
  // Five lines give four rows: the second 5 is dropped and reading goes on to 9.
  t.LoadData(kHeader + Rank(3) + Rank(5, "first") + Rank(8) + Rank(5, "second") + Rank(9));
  EXPECT_EQ(t.RowCount(), 4);
  ASSERT_NE(t.GetRow(5), nullptr);
  EXPECT_EQ(t.GetRow(5)->Name, "first");
  std::vector<int> ids;
  for (const RankRow* r : t.GetRows()) ids.push_back(r->Id);
  EXPECT_EQ(ids, (std::vector<int>{3, 5, 8, 9}));
  EXPECT_TRUE(log.Contains("RankRow", LogLevel::Warning));
  // Parsing went on past the duplicate, and the last line's row is the one kept.
  EXPECT_EQ(t.LastRow(), t.GetRow(9));
}

TEST(Table, ALineWithTooFewFieldsStopsTheTableUnloaded) {
  LogCapture log;
  Table<RankRow> t;
  // The second row has four fields of the five needed. Row 1, read before it, stays reachable, and
  // row 3 is not read, so a table that failed to load can still hold rows.
  t.LoadData(kHeader + Rank(1) + "2,short,10,1\r\n" + Rank(3));
  EXPECT_FALSE(t.IsLoaded());
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_NE(t.GetRow(1), nullptr);
  EXPECT_TRUE(log.Contains("RankRow", LogLevel::Error));
}

TEST(Table, HeroRowNeedsFourteenFieldsAndIgnoresMore) {
  // Thirteen fields, counting the empty one after NetPlayer5. Only the closing notes field is
  // absent.
  const std::string thirteen =
      "5,弓手,说明,Texture2D/HeroIcon5,Prefab/HeroPlatform5,Prefab/"
      "NetPlayer5,,100,100金币,30,2,5,1000";
  Table<HeroRow> shortTable;
  {
    LogCapture log;
    shortTable.LoadData(kHeader + thirteen + "\r\n");
    EXPECT_TRUE(log.Contains("HeroRow: data line 1 has 13 fields, needs 14", LogLevel::Error));
  }
  EXPECT_FALSE(shortTable.IsLoaded());
  EXPECT_EQ(shortTable.RowCount(), 0);

  Table<HeroRow> longTable;
  // This makes fifteen fields. The fourteenth completes the row and the fifteenth is ignored.
  longTable.LoadData(kHeader + thirteen + ",notes,extra\r\n");
  ASSERT_TRUE(longTable.IsLoaded());
  const HeroRow* h = longTable.GetRow(5);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Name, "弓手");
  EXPECT_EQ(h->PrefabPlatform, "Prefab/HeroPlatform5");
  EXPECT_EQ(h->PriceString, "100金币");
  EXPECT_EQ(h->Health, 30);
  EXPECT_EQ(h->HeadCrit, 2);
  EXPECT_EQ(h->AimingSpeed, 5);
  EXPECT_EQ(h->MaxPower, 1000);
}

TEST(Table, LevelAndStoreColumns) {
  Table<LevelRow> levels;
  // The fourth field, the enemy list, is left empty on purpose.
  levels.LoadData(kHeader + "1,第一关,-8;-2;0;0,,6;-2;0;0,1,0;0.5,1;2,10,20,5,n\r\n");
  const LevelRow* l = levels.GetRow(1);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->EnemyList, std::vector<int>{0});  // an empty list names enemy 0
  EXPECT_EQ(l->HeroZone, (Rect{-8, -2, 0, 0}));
  EXPECT_EQ(l->BlockPos, glm::vec2(0, 0.5f));
  EXPECT_EQ(l->BlockScale, glm::vec2(1, 2));
  EXPECT_EQ(l->Arrows, 10);
  EXPECT_EQ(l->NextCoins, 5);

  Table<StoreRow> store;
  store.LoadData(kHeader + "3,金币,300金币,Texture2D/StoreIcon3,12.5,￥12.5,0,300,n,pay.3\r\n");
  const StoreRow* s = store.GetRow(3);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->Price, 12.5f);
  EXPECT_EQ(s->PayID, "pay.3");
}

TEST(Table, MissingIdLogsTheRowTypeAndId) {
  Table<HeroRow> t;
  t.LoadData(kHeader);
  LogCapture log;
  // A miss gives null and logs an error, so callers have to test the pointer.
  EXPECT_EQ(t.GetRow(99), nullptr);
  EXPECT_TRUE(log.Contains("HeroRow: Id = 99 can not find!", LogLevel::Error));
}

TEST(Table, LoadDataRunsOnce) {
  Table<RankRow> t;
  t.LoadData(kHeader + Rank(1));
  // The second call is ignored. A count of 1 shows that the new rows neither replaced the old ones
  // nor joined them.
  t.LoadData(kHeader + Rank(2) + Rank(3));
  EXPECT_EQ(t.RowCount(), 1);
}

TEST(Table, StoredFormIsTheComplementOfUtf8) {
  std::string text = "Id,名字\r\n1,弓\r\n";
  auto stored = TableBase::Encrypt(text);
  ASSERT_EQ(stored.size(), text.size());
  EXPECT_EQ(stored[0], uint8_t(255 - 'I'));
  // Byte 5 is the last of the three UTF-8 bytes of 名, so the complement works on bytes, not
  // characters. The 'I' above is 73 and is stored as 182.
  EXPECT_EQ(stored[5], uint8_t(255 - uint8_t(text[5])));
  EXPECT_EQ(TableBase::Decrypt(stored), text);
}

TEST(BaseRowParse, TableOfCases) {
  EXPECT_EQ(BaseRow::ToInt("42"), 42);
  EXPECT_EQ(BaseRow::ToInt("-7"), -7);
  EXPECT_EQ(BaseRow::ToInt(" 12 "), 12);
  // The whole field has to be a number, apart from spaces around it. A number with anything after
  // it gives 0, not its leading digits.
  EXPECT_EQ(BaseRow::ToInt("12abc"), 0);
  EXPECT_EQ(BaseRow::ToInt("1.5"), 0);
  EXPECT_EQ(BaseRow::ToInt(""), 0);
  EXPECT_EQ(BaseRow::ToInt("99999999999"), 0);  // out of 32 bits
  EXPECT_FLOAT_EQ(BaseRow::ToFloat("0.25"), 0.25f);
  EXPECT_FLOAT_EQ(BaseRow::ToFloat("-3"), -3.0f);
  EXPECT_FLOAT_EQ(BaseRow::ToFloat("1,5"), 0.0f);
  EXPECT_FLOAT_EQ(BaseRow::ToFloat("nan"), 0.0f);
  EXPECT_EQ(BaseRow::ToString(" a b "), " a b ");

  // A part that does not parse becomes 0 and keeps its place, so later parts do not shift.
  EXPECT_EQ(BaseRow::ToListInt("1;2;x"), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(BaseRow::ToListInt(""), std::vector<int>{0});
  // The empty part after the last ; counts as well and reads as 0.
  EXPECT_EQ(BaseRow::ToListInt("5;"), (std::vector<int>{5, 0}));
  EXPECT_EQ(BaseRow::ToListFloat("0.5;y;2"), (std::vector<float>{0.5f, 0, 2}));

  // A single rectangle or vector is forgiving: absent parts are 0 and extra ones are dropped.
  EXPECT_EQ(BaseRow::ToRect("3"), (Rect{3, 0, 0, 0}));
  EXPECT_EQ(BaseRow::ToRect("1;2;3;4;5"), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(BaseRow::ToVector3("1;2"), glm::vec3(1, 2, 0));
  EXPECT_EQ(BaseRow::ToVector2("1;2;3"), glm::vec2(1, 2));
  EXPECT_EQ(BaseRow::ToVector2("q"), glm::vec2(0, 0));

  // A list takes whole groups only. Five numbers make two pairs and the fifth is dropped, where a
  // single value would have been filled up with 0.
  EXPECT_EQ(BaseRow::ToListVector2("1;2;3;4;5"), (std::vector<glm::vec2>{{1, 2}, {3, 4}}));
  EXPECT_EQ(BaseRow::ToListVector3("1;2;3;4;5"), (std::vector<glm::vec3>{{1, 2, 3}}));
  EXPECT_EQ(BaseRow::ToListRect("1;2;3;4;5;6;7"), (std::vector<Rect>{{1, 2, 3, 4}}));
  EXPECT_TRUE(BaseRow::ToListRect("1;2;3").empty());
}

TEST(BaseRowParse, BaseConvertReadsNothing) {
  BaseRow row;
  // Even a line with a sound id is refused and Id stays 0, so reading fields is left to the row
  // types.
  EXPECT_FALSE(row.Convert("5,a,b"));
  EXPECT_EQ(row.Id, 0);
}

}  // namespace
}  // namespace qv::game
