#include "engine/core/prefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir =
        fs::temp_directory_path() / ("qv_prefs_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "prefs.json";
  }
  void TearDown() override {
    Prefs::SetSaveFaultForTesting(Prefs::SaveFault::None);
    Prefs::Close();
    fs::remove_all(dir);
  }
  // Names in the directory other than prefs.json itself.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "prefs.json") names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir, file;
};

TEST_F(PrefsTest, RoundTripAcrossOpenCloseKeepsKindsAndChineseText) {
  Prefs::Open(file);
  Prefs::SetInt("coins", 120);
  Prefs::SetInt("max", INT_MAX);
  Prefs::SetInt("min", INT_MIN);
  Prefs::SetString("NICKNAME", "弓箭手小明");
  Prefs::SetString("SignData", "2026-12-23");
  Prefs::SetString("kind", "text first");
  Prefs::SetInt("kind", 7);  // an int replaces the text
  Prefs::SetInt("x", 1);
  Prefs::SetString("x", "一");  // and text replaces an int
  Prefs::SetInt("gone", 1);
  Prefs::DeleteKey("gone");
  Prefs::Close();
  EXPECT_FALSE(Prefs::HasKey("coins"));  // Close forgets the values

  Prefs::Open(file);
  EXPECT_EQ(Prefs::GetInt("coins"), 120);
  EXPECT_EQ(Prefs::GetInt("max"), INT_MAX);
  EXPECT_EQ(Prefs::GetInt("min"), INT_MIN);
  EXPECT_EQ(Prefs::GetString("NICKNAME"), "弓箭手小明");
  EXPECT_EQ(Prefs::GetString("SignData"), "2026-12-23");
  EXPECT_EQ(Prefs::GetInt("kind"), 7);
  EXPECT_EQ(Prefs::GetString("kind", "none"), "none");  // reading the other kind gives the default
  EXPECT_EQ(Prefs::GetString("x"), "一");
  EXPECT_EQ(Prefs::GetInt("x", -1), -1);
  EXPECT_TRUE(Prefs::HasKey("x"));
  EXPECT_FALSE(Prefs::HasKey("gone"));
  EXPECT_EQ(Prefs::GetInt("missing", 42), 42);
  EXPECT_EQ(Prefs::GetString("missing", "默认"), "默认");
  EXPECT_TRUE(Others().empty());  // no temporary file left behind

  Prefs::DeleteAll();
  Prefs::Close();
  Prefs::Open(file);
  EXPECT_FALSE(Prefs::HasKey("coins"));
  EXPECT_FALSE(Prefs::HasKey("NICKNAME"));
}

TEST_F(PrefsTest, SaveWritesOnlyWhenSomethingChanged) {
  Prefs::Open(file);
  Prefs::SetInt("a", 1);
  ASSERT_TRUE(Prefs::Save());
  ASSERT_TRUE(fs::exists(file));

  // With the file gone, a save that rewrote anyway would bring it back.
  fs::remove(file);
  EXPECT_TRUE(Prefs::Save());
  Prefs::SetInt("a", 1);          // same value
  Prefs::DeleteKey("never-set");  // nothing to delete
  EXPECT_TRUE(Prefs::Save());
  EXPECT_FALSE(fs::exists(file));

  Prefs::SetInt("a", 2);
  EXPECT_TRUE(Prefs::Save());
  EXPECT_EQ(nlohmann::json::parse(ReadText(file)).at("a"), 2);
}

TEST_F(PrefsTest, UnusableFileIsSetAsideWithAnErrorAndDefaultsApply) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: a directory stands where the file should be
  };
  const Case cases[] = {
      {"truncated", "{\"coins\": 12"}, {"empty", ""},          {"array", "[1, 2]"},
      {"binary", "\x89PNG\r\n\x1a\n"}, {"directory", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.content)
      WriteText(file, c.content);
    else
      fs::create_directory(file);

    LogCapture capture;
    Prefs::Open(file);
    EXPECT_TRUE(capture.Contains("prefs.json", LogLevel::Error));
    EXPECT_EQ(Prefs::GetInt("coins", 5), 5);

    auto others = Others();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].rfind("prefs.json.corrupt-", 0), 0u) << others[0];
    if (c.content) {
      EXPECT_EQ(ReadText(dir / others[0]), c.content);  // kept as it was
    }
    EXPECT_FALSE(fs::exists(file));

    // The game carries on and its next save starts a fresh, readable file.
    Prefs::SetInt("coins", 6);
    Prefs::Close();
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("coins"), 6);
    Prefs::Close();
  }
}

TEST_F(PrefsTest, ValuesOfOtherKindsAreDroppedOneByOne) {
  WriteText(file, R"({"coins": 3, "ratio": 1.5, "flag": true, "list": [1], "huge": 9999999999})");
  LogCapture capture;
  Prefs::Open(file);
  EXPECT_EQ(Prefs::GetInt("coins"), 3);
  for (const char* key : {"ratio", "flag", "list", "huge"}) {
    EXPECT_FALSE(Prefs::HasKey(key)) << key;
    EXPECT_TRUE(capture.Contains(std::string("'") + key + "'", LogLevel::Warning)) << key;
  }
  EXPECT_FALSE(capture.Contains("unusable", LogLevel::Error));
  EXPECT_TRUE(Others().empty());  // a readable file is not set aside
}

TEST_F(PrefsTest, InterruptedSaveKeepsThePreviousState) {
  Prefs::Open(file);
  Prefs::SetInt("coins", 100);
  Prefs::SetString("NICKNAME", "旧名字");
  ASSERT_TRUE(Prefs::Save());

  Prefs::SetInt("coins", 999);
  Prefs::SetString("NICKNAME", "新名字");
  Prefs::SetSaveFaultForTesting(Prefs::SaveFault::AfterTempWrite);
  EXPECT_FALSE(Prefs::Save());

  // The new state is whole in the temporary file; the file itself is untouched.
  auto others = Others();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].rfind("prefs.json.tmp", 0), 0u) << others[0];
  fs::path tmp = dir / others[0];
  EXPECT_EQ(nlohmann::json::parse(ReadText(tmp)).at("coins"), 999);
  EXPECT_EQ(nlohmann::json::parse(ReadText(file)).at("coins"), 100);

  // The process "dies": the quit path's save fails at the same point and memory is lost.
  Prefs::Close();
  Prefs::SetSaveFaultForTesting(Prefs::SaveFault::None);

  Prefs::Open(file);
  EXPECT_EQ(Prefs::GetInt("coins"), 100);
  EXPECT_EQ(Prefs::GetString("NICKNAME"), "旧名字");
  EXPECT_FALSE(fs::exists(tmp));

  Prefs::SetInt("coins", 101);
  EXPECT_TRUE(Prefs::Save());
  EXPECT_EQ(nlohmann::json::parse(ReadText(file)).at("coins"), 101);
  EXPECT_TRUE(Others().empty());
}

TEST_F(PrefsTest, HostileFilesAreSetAsideWithoutCrashing) {
  struct Case {
    const char* name;
    std::string content;
  };
  std::string deepObject;
  for (int i = 0; i < 70; ++i) deepObject += "{\"a\": ";
  deepObject += "1" + std::string(70, '}');
  const Case cases[] = {
      // Formatting the dropped value of this once overflowed the stack at every start.
      {"deep", "{\"coins\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
      {"deep object", deepObject},
      {"over the size limit", "{\"coins\": 1, \"pad\": \"" + std::string(4096, 'x') + "\"}"},
  };
  Prefs::SetMaxFileBytes(2048);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteText(file, c.content);
    LogCapture capture;
    Prefs::Open(file);
    EXPECT_TRUE(capture.Contains("unusable", LogLevel::Error));
    EXPECT_FALSE(Prefs::HasKey("coins"));
    auto others = Others();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].rfind("prefs.json.corrupt-", 0), 0u) << others[0];
    Prefs::Close();
  }

  // A save that would make a file over the limit fails and keeps the last good one.
  fs::remove_all(dir);
  fs::create_directories(dir);
  Prefs::Open(file);
  Prefs::SetInt("coins", 7);
  ASSERT_TRUE(Prefs::Save());
  Prefs::SetString("pad", std::string(4096, 'x'));
  LogCapture capture;
  EXPECT_FALSE(Prefs::Save());
  EXPECT_TRUE(capture.Contains("over the limit", LogLevel::Error));
  EXPECT_EQ(nlohmann::json::parse(ReadText(file)).size(), 1u);
  Prefs::DeleteKey("pad");
  Prefs::SetMaxFileBytes(Prefs::kDefaultMaxFileBytes);
}

TEST_F(PrefsTest, OutOfRangeNumberDropsOnlyItsKey) {
  WriteText(file, R"({"userID": 123456, "coins": 1e400, "NICKNAME": "弓手", "best": -1e999})");
  LogCapture capture;
  Prefs::Open(file);
  EXPECT_EQ(Prefs::GetInt("userID"), 123456);
  EXPECT_EQ(Prefs::GetString("NICKNAME"), "弓手");
  EXPECT_FALSE(Prefs::HasKey("coins"));
  EXPECT_FALSE(Prefs::HasKey("best"));
  EXPECT_TRUE(capture.Contains("'coins'", LogLevel::Warning));
  EXPECT_FALSE(capture.Contains("unusable", LogLevel::Error));
  EXPECT_TRUE(Others().empty());
}

TEST_F(PrefsTest, SavesGoThroughATemporaryNameNothingCanBlock) {
  // A directory where the old fixed temporary name was, with something in it so it cannot
  // simply be removed.
  fs::create_directories(dir / "prefs.json.tmp" / "inside");
  LogCapture capture;
  Prefs::Open(file);
  // The leftover could not be removed: that is said as a failure, not as done.
  EXPECT_TRUE(capture.Contains("cannot remove unfinished settings save", LogLevel::Error));
  EXPECT_FALSE(capture.Contains("removed unfinished", LogLevel::Warning));

  for (int coins : {1, 2, 3}) {
    Prefs::SetInt("coins", coins);
    ASSERT_TRUE(Prefs::Save());
    EXPECT_EQ(nlohmann::json::parse(ReadText(file)).at("coins"), coins);
  }
  Prefs::Close();
  auto others = Others();
  ASSERT_EQ(others.size(), 1u);  // only the directory: no temporary file is left behind
  EXPECT_EQ(others[0], "prefs.json.tmp");

  // Stale temporary files of interrupted saves are all dropped at the next start.
  WriteText(dir / "prefs.json.tmp-1-1", "{}");
  WriteText(dir / "prefs.json.tmp-2-5", "{}");
  fs::remove_all(dir / "prefs.json.tmp");
  Prefs::Open(file);
  EXPECT_TRUE(Others().empty());
  EXPECT_EQ(Prefs::GetInt("coins"), 3);
}

}  // namespace
}  // namespace qv
