// quivra-table as the build and the designers run it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/data/table.h"

namespace {

namespace fs = std::filesystem;

// Runs the built quivra-table program through the shell and checks its exit code, its output and
// the files it writes. Read returns a file's bytes unchanged, so line ends can be compared
// exactly. The fixture gives each test an empty folder, and its Run leaves the program's output in
// out.txt there, where the next Run overwrites it. A test therefore reads the output before it
// runs the program again.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class TableTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps separate runs apart. Tests within one process can share the name
    // because TearDown removes the folder between them.
    dir = fs::temp_directory_path() / ("quivra-table-tool-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Sends both output streams to out.txt and returns the program's exit code, or -1 if it did not
  // exit normally.
  int Run(const std::string& args) {
    std::string cmd = std::string(QV_BINARY_DIR) + "/quivra-table " + args + " > " +
                      (dir / "out.txt").string() + " 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir;
};

TEST_F(TableTool, EncodeWritesCrLfComplementedAndDecodeGivesItBack) {
  std::ofstream(dir / "T.csv", std::ios::binary) << "Id,名字\nint,text\n编号,名字\n1,弓\n";
  // The gen folder does not exist yet, so encode has to create it.
  ASSERT_EQ(Run("encode " + (dir / "T.csv").string() + " " + (dir / "gen/T.bytes").string()), 0);
  std::string stored = Read(dir / "gen/T.bytes");
  std::string text = qv::game::TableBase::Decrypt({stored.begin(), stored.end()});
  EXPECT_EQ(text, "Id,名字\r\nint,text\r\n编号,名字\r\n1,弓\r\n");

  ASSERT_EQ(Run("decode " + (dir / "gen/T.bytes").string()), 0);
  EXPECT_EQ(Read(dir / "out.txt"), text);
}

TEST_F(TableTool, CheckFailsWithOneLinePerProblem) {
  // Works on a copy of the real tables, so the damage done below stays out of the source tree.
  fs::copy(fs::path(QV_SOURCE_DIR) / "content/tables", dir / "tables");
  ASSERT_EQ(Run("check " + (dir / "tables").string()), 0) << Read(dir / "out.txt");
  EXPECT_EQ(Read(dir / "out.txt"), "");

  // Level 2 names an enemy that does not exist, and the rank table loses a field.
  std::string levels = Read(dir / "tables/LevelTable.csv");
  size_t at = levels.find("\r\n2,");
  ASSERT_NE(at, std::string::npos);
  // Starting at the 2 after the line end, steps past three commas, behind id, name and HeroZone,
  // to the first character of the enemy list. Putting 999; there keeps the old ids and adds one
  // bad one.
  size_t list = levels.find(',', levels.find(',', levels.find(',', at + 2) + 1) + 1) + 1;
  levels.insert(list, "999;");
  std::ofstream(dir / "tables/LevelTable.csv", std::ios::binary) << levels;
  std::ofstream(dir / "tables/RankTable.csv", std::ios::binary) << "h\r\nh\r\nh\r\n1,a,1\r\n";

  EXPECT_EQ(Run("check " + (dir / "tables").string()), 1);
  std::string out = Read(dir / "out.txt");
  EXPECT_NE(out.find("LevelTable.csv:5:"), std::string::npos) << out;
  EXPECT_NE(out.find("enemy 999 is not in EnemyTable"), std::string::npos) << out;
  EXPECT_NE(out.find("RankTable.csv:4: 3 fields, RankRow needs 5"), std::string::npos) << out;
  // Two line ends mean two problems and no summary or other output.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;

  // Exit code 2 stands for a wrong call, apart from 1 for problems found and 0 for none.
  EXPECT_EQ(Run("check"), 2);
  EXPECT_EQ(Run("frobnicate x"), 2);
}

}  // namespace
