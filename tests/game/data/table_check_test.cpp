// The designers' table check: every kind of problem is reported at its file, line
// and column, and a sound set of tables passes.
#include "game/data/table_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>

#include "game/data/table.h"

namespace qv::game {
namespace {

const char* kHead = "h1\r\nh2\r\nh3\r\n";

// `pattern` with every # replaced by the id.
std::string Row(std::string pattern, int id) {
  // Each search starts again at the front. It ends because the digits and minus sign put in hold
  // no #. With id -1, 弓手# becomes 弓手-1.
  for (size_t at; (at = pattern.find('#')) != std::string::npos;)
    pattern.replace(at, 1, std::to_string(id));
  return pattern;
}

// The smallest set of tables that passes: line 4 is each table's first row.
std::map<std::string, std::string> SoundTables() {
  std::string hero, arrow;
  // The free entry -1 has to come first, and 8 is an id the check demands in ArrowTable. It also
  // stands last, which lets a later test cut that row off the end.
  for (int id : {-1, 1, 2, 8}) {
    hero +=
        Row("#,弓手#,说明,Texture2D/HeroIcon#,Prefab/HeroPlatform#,Prefab/NetPlayer#,,100,"
            "100金币,10,2,5,1000,n\r\n",
            id);
    arrow += Row("#,箭#,说明,Texture2D/ArrowIcon#,Prefab/Arrow#,0,免费,2,0,0,0,3,n\r\n", id);
  }
  return {
      {"AppleTable", kHead + std::string("1,苹果,3,13;-2.5;0;0,n\r\n")},
      {"ArrowTable", kHead + arrow},
      {"EndlessTable", kHead + std::string("1,一,2;3,7;-2;3;1,n\r\n2,二,3,7;-2;3;1,n\r\n")},
      {"EnemyTable", kHead + std::string("2,兵,说明,Prefab/Enemy2,4,2,3,3,900,-1,3,1,n\r\n"
                                         "3,靶,说明,Prefab/Enemy3,3,1,0,0,1,1,0,0,n\r\n")},
      {"HeroTable", kHead + hero},
      {"HunterTable", kHead + std::string("1,鸟,2;3,n\r\n")},
      {"LevelTable",
       kHead + std::string("1,第一关,-8;-2;0;0,2,8;-2;0;0,1,0;-100,1;1,10,30,10,n\r\n"
                           "2,第二关,-9;-2;1;0,2;3,7;-2;2;0,1,0;-3,1;2,12,40,10,n\r\n")},
      {"RankTable", kHead + std::string("1,风,100,1,n\r\n")},
      {"StoreTable",
       kHead + std::string("1,金币,40金币,Texture2D/StoreIcon1,0,免费,1,40,n,p1\r\n"
                           "6,一分钱,10金币,Texture2D/StoreIcon6,0.01,￥0.01,0,10,n,p6\r\n")},
  };
}

// Names each source after its table with .csv added, which is the file name the tests expect back.
// The map hands the tables over in name order. The false marks the text as a designer's source
// rather than the stored form.
std::vector<TableProblem> Check(const std::map<std::string, std::string>& tables,
                                const TableCheck::Options& options = {}) {
  std::vector<TableSource> sources;
  sources.reserve(tables.size());
  for (const auto& [name, text] : tables) sources.push_back({name, name + ".csv", text, false});
  return TableCheck::CheckSources(sources, options);
}

// Joins the problems into one text, so comparing it with "" prints every unexpected problem when a
// test fails.
std::string Lines(const std::vector<TableProblem>& problems) {
  std::string s;
  for (const auto& p : problems) s += p.ToString() + "\n";
  return s;
}

TEST(TableCheck, SoundTablesPass) { EXPECT_EQ(Lines(Check(SoundTables())), ""); }

struct Case {
  const char* what;
  const char* table;
  const char* replace;  // text in the table...
  const char* with;     // ...replaced by this
  // Both count from 1. Column 0 means the problem belongs to the whole line, as with too few
  // fields.
  int line, column;
  const char* message;  // part of the one problem reported
};

TEST(TableCheck, EachProblemIsReportedAtItsLineAndColumn) {
  // Columns point at the first character of the bad field. In 2,兵,说明,Prefab/Enemy2,4,2,3,3,9000
  // the path fills columns 8 to 20, the health 4 stands at 22, and three one-digit fields with
  // their commas bring MaxPower to 30.
  const Case cases[] = {
      {"too few fields", "RankTable", "1,风,100,1,n", "1,风,100,1", 4, 0,
       "4 fields, RankRow needs 5"},
      {"id 0 ends the table", "EndlessTable", "1,一,", "0,一,", 4, 1,
       "the 1 lines after it are never read"},
      {"id not a number", "RankTable", "1,风", "x1,风", 4, 1, "'x1' reads as id 0"},
      {"duplicate id", "EndlessTable", "2,二", "1,二", 5, 1, "duplicate id 1 (first on line 4)"},
      {"not an integer", "RankTable", ",100,", ",1O0,", 4, 5, "Score: '1O0' is not an integer"},
      // Columns count characters, not bytes: 一分钱 is three.
      {"not a number", "StoreTable", ",0.01,", ",0.0x1,", 5, 33, "Price: '0.0x1' is not a number"},
      {"bad rectangle", "LevelTable", "-9;-2;1;0", "-9;-2;1", 5, 7,
       "HeroZone: '-9;-2;1' is not x;y;width;height"},
      {"bad vector", "LevelTable", "0;-3,", "0;-3;1,", 5, 32, "BlockPos: '0;-3;1' is not x;y"},
      {"list part not an integer", "LevelTable", ",2;3,", ",2;three,", 5, 17,
       "EnemyList: '2;three' has 'three'"},
      {"empty enemy list", "HunterTable", ",2;3,", ",,", 4, 5,
       "is empty; the game reads it as the one id 0"},
      {"unknown enemy", "LevelTable", ",2;3,", ",2;99,", 5, 17,
       "EnemyList: enemy 99 is not in EnemyTable"},
      {"unknown enemy in endless", "EndlessTable", ",3,", ",4,", 5, 5,
       "enemy 4 is not in EnemyTable"},
      {"unknown enemy in apple", "AppleTable", ",3,", ",7,", 4, 6, "enemy 7 is not in EnemyTable"},
      {"unknown arrow", "EnemyTable", "900,-1,", "900,5,", 4, 34,
       "ArrowId: arrow 5 is not in ArrowTable"},
      {"level gap", "LevelTable", "2,第二关", "3,第三关", 5, 1, "level 3 where level 2 belongs"},
      {"store id the bridge lacks", "StoreTable", "6,一分钱", "111,一分钱", 5, 1,
       "product 111 is not one"},
      {"no free hero first", "HeroTable", "-1,弓手-1", "3,弓手-1", 4, 0, "free entry -1"},
      {"power too high", "EnemyTable", "900,-1", "9000,-1", 4, 30,
       "MaxPower: 9000 is out of 1..5000"},
      {"health zero", "EnemyTable", "4,2,3,3", "0,2,3,3", 4, 22, "Health: 0 must be at least 1"},
      {"no arrows", "LevelTable", "1;1,10,", "1;1,0,", 4, 41, "Arrows: 0 must be at least 1"},
      {"not a resource path", "EnemyTable", "Prefab/Enemy2", "Prefab/Enemy2.prefab.json", 4, 8,
       "is not a resource path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one case's damage out of the next.
    auto tables = SoundTables();
    std::string& text = tables[c.table];
    size_t at = text.find(c.replace);
    // Without a match the table would stay sound and the case would test nothing.
    ASSERT_NE(at, std::string::npos) << c.replace;
    text.replace(at, std::string(c.replace).size(), c.with);
    auto problems = Check(tables);
    // Exactly one problem also shows that a bad field does not set off follow-up reports. It must
    // be an ASSERT because problems[0] is read next.
    ASSERT_EQ(problems.size(), 1u) << Lines(problems);
    EXPECT_EQ(problems[0].file, std::string(c.table) + ".csv");
    EXPECT_EQ(problems[0].line, c.line);
    EXPECT_EQ(problems[0].column, c.column);
    EXPECT_NE(problems[0].message.find(c.message), std::string::npos) << problems[0].message;
  }
}

TEST(TableCheck, MissingTablesAndGrantedItems) {
  auto tables = SoundTables();
  tables.erase("RankTable");
  std::string& arrows = tables["ArrowTable"];
  // Erases from row 8 to the end of the text. That row is the last, so no other row is lost.
  arrows.erase(arrows.find("8,箭8"));
  auto problems = Check(tables);
  ASSERT_EQ(problems.size(), 2u) << Lines(problems);
  // Neither problem has a line to point at, so the text goes from the file name straight to the
  // message.
  EXPECT_EQ(problems[0].ToString(),
            "ArrowTable.csv: no row 8, an id the sign-in and the one-time offer hand out");
  EXPECT_EQ(problems[1].ToString(), "RankTable.csv: missing; the game loads this table at start");
}

TEST(TableCheck, StoredFormWithLfAloneIsOneLine) {
  auto tables = SoundTables();
  std::vector<TableSource> sources;
  for (auto& [name, text] : tables) {
    std::string t = text;
    if (name == "RankTable")
      for (size_t at; (at = t.find("\r\n")) != std::string::npos;) t.erase(at, 1);
    // The true marks the stored form, yet the text is passed as plain text, not complemented. Line
    // ends matter here because a loaded table splits at CR LF alone.
    sources.push_back({name, name + ".bytes", t, true});
  }
  auto problems = TableCheck::CheckSources(sources, {});
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].file, "RankTable.bytes");
  EXPECT_NE(problems[0].message.find("LF alone"), std::string::npos);
}

// Gives each test a temporary content folder with a few resources in it. The files hold a bare {}
// because the tests depend on their names, not on what is in them.
class TableCheckContent : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side out of each other's folder.
    dir = std::filesystem::temp_directory_path() /
          ("quivra-table-check-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "Prefab");
    std::filesystem::create_directories(dir / "Texture2D");
    // Enemy2 and Enemy3 are the prefabs the sound EnemyTable names, so that table adds no problems
    // once paths are looked up.
    for (const char* f : {"Prefab/Enemy2.prefab.json", "Prefab/Enemy3.prefab.json",
                          "Prefab/HeroPlatform1.prefab.json", "Texture2D/HeroIcon1.svg",
                          // a picture where a prefab is named does not count
                          "Prefab/Arrow1.svg"})
      std::ofstream(dir / f) << "{}";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(TableCheckContent, ReportsResourcePathsThatNameNothing) {
  auto tables = SoundTables();
  // The sound versions of these three name pictures and prefabs the folder does not have. They are
  // replaced by rows whose paths exist or are empty, apart from the two under test.
  for (auto* t : {"HeroTable", "ArrowTable", "StoreTable"}) tables.erase(t);
  tables["HeroTable"] = std::string(kHead) +
                        "-1,a,b,Texture2D/HeroIcon1,Prefab/HeroPlatform1,,,0,0,10,2,5,1000,n\r\n"
                        "1,a,b,Texture2D/HeroIcon9,Prefab/HeroPlatform1,,,0,0,10,2,5,1000,n\r\n"
                        "2,a,b,,Prefab/HeroPlatform1,,,0,0,10,2,5,1000,n\r\n"
                        "8,a,b,,Prefab/HeroPlatform1,,,0,0,10,2,5,1000,n\r\n";
  // Prefab/Arrow1 exists in the folder as a picture only, so naming it as a prefab is a problem.
  // Empty paths are not reported.
  tables["ArrowTable"] = std::string(kHead) +
                         "-1,a,b,,Prefab/Arrow1,0,0,2,0,0,0,3,n\r\n1,a,b,,,0,0,2,0,0,0,3,n\r\n"
                         "2,a,b,,,0,0,2,0,0,0,3,n\r\n8,a,b,,,0,0,2,0,0,0,3,n\r\n";
  tables["StoreTable"] = std::string(kHead) + "1,a,b,,0,0,0,0,n,p\r\n";

  TableCheck::Options all;
  // Giving a content folder turns the lookup on. With kinds left empty, both prefabs and pictures
  // are looked up.
  all.contentDirs = {dir};
  auto problems = Check(tables, all);
  ASSERT_EQ(problems.size(), 2u) << Lines(problems);
  EXPECT_EQ(problems[0].ToString(),
            "ArrowTable.csv:4:9: Prefab: 'Prefab/Arrow1' names no resource in the content");
  EXPECT_EQ(problems[1].ToString(),
            "HeroTable.csv:5:7: Icon: 'Texture2D/HeroIcon9' names no resource in the content");

  TableCheck::Options prefabsOnly = all;
  // Limits the lookup to paths under Prefab, so the HeroIcon9 that names nothing is no longer
  // reported.
  prefabsOnly.kinds = {"Prefab"};
  problems = Check(tables, prefabsOnly);
  ASSERT_EQ(problems.size(), 1u) << Lines(problems);
  EXPECT_EQ(problems[0].file, "ArrowTable.csv");
}

TEST_F(TableCheckContent, FolderPrefersCsvAndReadsStoredTables) {
  auto tables = SoundTables();
  for (const auto& [name, text] : tables) {
    if (name == "HeroTable") {
      // Only the stored form, with an LF-only source turned into CR LF as the tool does.
      std::string lf = text;
      for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
      // Puts the text through the same two steps as a real stored table: line ends first, then the
      // complement.
      auto bytes = TableBase::Encrypt(TableBase::SourceToTableText(lf));
      std::ofstream(dir / (name + ".bytes"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    } else {
      std::ofstream(dir / (name + ".csv"), std::ios::binary) << text;
      // A stale stored copy beside a source is not what gets checked.
      std::ofstream(dir / (name + ".bytes"), std::ios::binary) << "junk";
    }
  }
  // An empty result proves both halves: HeroTable was read from its stored form, and the junk
  // beside the other sources was ignored.
  EXPECT_EQ(Lines(TableCheck::CheckFolder(dir, {})), "");
  std::filesystem::remove(dir / "RankTable.csv");
  // The stored copy has to go too, or it would be read in place of the source.
  std::filesystem::remove(dir / "RankTable.bytes");
  auto problems = TableCheck::CheckFolder(dir, {});
  ASSERT_EQ(problems.size(), 1u) << Lines(problems);
  // A table with neither form is reported under the name its source would have.
  EXPECT_EQ(problems[0].file, (dir / "RankTable.csv").string());
}

TEST(TableSourceText, AnyLineEndsBecomeCrLfAndTheMarkGoes) {
  // A CR LF already there is not doubled, and a last line without an end gets one.
  EXPECT_EQ(TableBase::SourceToTableText("a\nb\r\nc"), "a\r\nb\r\nc\r\n");
  // The three bytes in front are the UTF-8 byte order mark. Left in, they would become part of the
  // first field. The blank line is kept.
  EXPECT_EQ(TableBase::SourceToTableText("\xEF\xBB\xBFId\n\n1\n"), "Id\r\n\r\n1\r\n");
  EXPECT_EQ(TableBase::SourceToTableText(""), "");
}

}  // namespace
}  // namespace qv::game
