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
  fs::path tmp = dir / "prefs.json.tmp";
  ASSERT_TRUE(fs::exists(tmp));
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

}  // namespace
}  // namespace qv
