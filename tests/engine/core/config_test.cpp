/*
 * Checks Config, which merges JSON layers into one tree read by dotted keys, and Paths, which
 * finds directories those layers come from. Each Load starts from nothing and applies its files in
 * order, so the last file to set a key wins. A bad layer is logged and left out, and a read of the
 * wrong type gives the caller's fallback. Both classes keep static state, so the fixtures clear
 * what they set, along with their temporary files and environment variables.
 */
#include "engine/core/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(QV_SOURCE_DIR) / "content";

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep the paths of different tests apart, and anything already there
    // is removed before use.
    dir = fs::temp_directory_path() /
          ("qv_config_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Settings are static and would otherwise be seen by the next test.
    Config::Clear();
    fs::remove_all(dir);
  }
  // Writes text to a file in dir and returns its path. The stream is a temporary that closes at
  // the end of its statement, so Load can read the whole file right away.
  fs::path Layer(const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  fs::path dir;
};

TEST_F(ConfigTest, ShippedDefaultsCarryEveryNamedSetting) {
  // Capturing starts before Load, so a warning given while reading the file counts too.
  LogCapture capture;
  Config::Load({kContent / "config.json"});
  EXPECT_FALSE(capture.Contains("config", LogLevel::Warning));
  EXPECT_EQ(Config::GetString("net.gameServerHost"), "127.0.0.1");
  EXPECT_EQ(Config::GetInt("net.gameServerPort"), 23839);
  EXPECT_EQ(Config::GetString("net.apiHost"), "http://127.0.0.1:8080");
  EXPECT_EQ(Config::GetString("net.shareServiceBase"), "http://127.0.0.1:8080/share/");
  EXPECT_EQ(Config::GetString("net.sharePageHost"), "http://127.0.0.1:8080");
  EXPECT_EQ(Config::GetInt("net.httpTimeoutSeconds"), 20);
  EXPECT_EQ(Config::GetInt("net.connectTimeoutSeconds"), 5);
  EXPECT_EQ(Config::GetString("ui.fontFile"), "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  // The fallback of -1 differs from the expected 0, so a missing key could not pass for a present
  // one.
  EXPECT_EQ(Config::GetInt("ui.fontIndex", -1), 0);
  for (const char* key : {"sdk.wechatAppKey", "sdk.wechatAppSecret", "sdk.adAppKey"}) {
    EXPECT_TRUE(Config::Has(key)) << key;
    EXPECT_EQ(Config::GetString(key, "unset"), "") << key;
  }
}

TEST_F(ConfigTest, LaterLayersOverrideKeyByKey) {
  fs::path user = Layer("user.json", R"({"net": {"gameServerHost": "10.0.0.2"}})");
  fs::path cli = Layer("cli.json", R"({
    // comments are allowed in hand-edited files
    "net": {"gameServerPort": 4000, "gameServerHost": "duel.example"},
    "ui": {"fontIndex": 1}
  })");
  // Merging goes down into objects: cli replaces host and port inside net and leaves apiHost
  // alone. The file that does not exist is passed over.
  Config::Load({kContent / "config.json", dir / "absent.json", user, cli});
  EXPECT_EQ(Config::GetString("net.gameServerHost"), "duel.example");  // last layer wins
  EXPECT_EQ(Config::GetInt("net.gameServerPort"), 4000);
  EXPECT_EQ(Config::GetString("net.apiHost"), "http://127.0.0.1:8080");  // siblings survive
  EXPECT_EQ(Config::GetInt("ui.fontIndex"), 1);
  EXPECT_EQ(Config::GetString("ui.fontFile"), "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

  Config::Load({kContent / "config.json", user});  // a new Load starts over
  EXPECT_EQ(Config::GetString("net.gameServerHost"), "10.0.0.2");
  EXPECT_EQ(Config::GetInt("net.gameServerPort"), 23839);
}

TEST_F(ConfigTest, MalformedLayerIsLoggedAndSkipped) {
  fs::path base = Layer("base.json", R"({"net": {"gameServerHost": "base", "gameServerPort": 1}})");
  // The closing braces are missing, so this one does not parse; array.json does parse, but its top
  // level is not an object.
  fs::path broken = Layer("broken.json", R"({"net": {"gameServerHost": "broken")");
  fs::path array = Layer("array.json", R"([{"net": {"gameServerPort": 2}}])");
  fs::path good = Layer("good.json", R"({"net": {"gameServerPort": 3}})");
  LogCapture capture;
  Config::Load({base, broken, array, good});
  EXPECT_TRUE(capture.Contains("broken.json", LogLevel::Error));
  EXPECT_TRUE(capture.Contains("array.json", LogLevel::Error));
  EXPECT_EQ(Config::GetString("net.gameServerHost"), "base");
  // The port goes from 1 straight to 3, as the 2 inside the array is not used.
  EXPECT_EQ(Config::GetInt("net.gameServerPort"), 3);  // layers after the broken one still apply
}

TEST_F(ConfigTest, TypedReadsFallBackOnAbsentOrMismatchedValues) {
  // Both numbers are valid JSON but do not fit a 32-bit int, which ends at 2147483647.
  Config::Load({Layer("big.json", R"({"big": 3000000000, "neg": -3000000000})")});
  Config::Set("net.host", "h");
  Config::Set("net.port", 80);
  Config::Set("net.scale", 1.5);
  Config::Set("debug.on", true);
  LogCapture capture;
  EXPECT_EQ(Config::GetInt("net.host", 7), 7);
  EXPECT_TRUE(capture.Contains("net.host", LogLevel::Warning));
  EXPECT_EQ(Config::GetString("net.port", "x"), "x");
  EXPECT_EQ(Config::GetInt("net.scale", 7), 7);          // no silent truncation of 1.5
  EXPECT_FLOAT_EQ(Config::GetFloat("net.port"), 80.0f);  // an int reads as a float
  EXPECT_FLOAT_EQ(Config::GetFloat("net.scale"), 1.5f);
  EXPECT_TRUE(Config::GetBool("debug.on"));
  // A number is not read as a boolean, or 80 would come back as true.
  EXPECT_FALSE(Config::GetBool("net.port", false));
  EXPECT_EQ(Config::GetInt("big", -1), -1);  // out of the int range
  EXPECT_EQ(Config::GetInt("neg", -1), -1);
  EXPECT_EQ(Config::GetString("net.missing", "fb"), "fb");
  EXPECT_EQ(Config::GetInt("net.port.deeper", 9), 9);  // a path through a scalar
  EXPECT_TRUE(Config::Has("net"));
  // A key has to match as a whole; starting with an existing one is not enough.
  EXPECT_FALSE(Config::Has("nett"));

  // The 80 at net.port gives way to an object that holds deeper, while net.host beside it stays.
  Config::Set("net.port.deeper", 5);  // Set makes room through a scalar
  EXPECT_EQ(Config::GetInt("net.port.deeper"), 5);
  EXPECT_EQ(Config::GetString("net.host"), "h");
}

TEST_F(ConfigTest, TooDeepLayerIsSkippedWithoutRecursingIntoIt) {
  std::string deep;
  // Opening and closing braces balance, so the text is valid JSON and is refused for its 50000
  // levels, not its syntax.
  for (int i = 0; i < 50000; ++i) deep += "{\"a\": ";
  deep += "1" + std::string(50000, '}');
  fs::path base = Layer("base.json", R"({"net": {"gameServerHost": "base"}})");
  fs::path hostile = Layer("deep.json", deep);
  LogCapture capture;
  Config::Load({base, hostile});
  EXPECT_TRUE(capture.Contains("deep.json", LogLevel::Error));
  EXPECT_EQ(Config::GetString("net.gameServerHost"), "base");
  EXPECT_FALSE(Config::Has("a"));
  EXPECT_NE(Config::DescribeForLog().find("base"), std::string::npos);
}

TEST_F(ConfigTest, DurationsAreClampedWhenRead) {
  Config::Load({Layer("t.json", R"({"huge": 1e10, "neg": -3, "ok": 2.5, "text": "5"})")});
  LogCapture capture;
  // Numbers out of range are pulled to the nearest bound, 1e10 to kMaxSeconds and -3 to 0. A value
  // of the wrong type, like the string in text, gives the fallback instead.
  EXPECT_EQ(Config::GetSeconds("huge", 10), Config::kMaxSeconds);
  EXPECT_EQ(Config::GetSeconds("neg", 10), 0.0);
  EXPECT_EQ(Config::GetSeconds("ok", 10), 2.5);
  EXPECT_EQ(Config::GetSeconds("text", 10), 10.0);
  EXPECT_EQ(Config::GetSeconds("absent", 10), 10.0);
  EXPECT_TRUE(capture.Contains("huge", LogLevel::Warning));
  EXPECT_TRUE(capture.Contains("neg", LogLevel::Warning));
  // Looks for a longer phrase, because the letters ok could turn up inside another message.
  EXPECT_FALSE(capture.Contains("config key ok is", LogLevel::Warning));
  // The third argument lowers the upper bound, so 2.5 is cut to 1.
  EXPECT_EQ(Config::GetSeconds("ok", 10, 1.0), 1.0);
}

TEST_F(ConfigTest, DescribeForLogMasksEverySecret) {
  // The key names differ in case, depth and place: Token, API_KEYS with an object below it, and
  // accessToken inside an array.
  fs::path secrets = Layer("secrets.json", R"({
    "sdk": {"wechatAppKey": "wx-key-111", "wechatAppSecret": "wx-secret-222"},
    "auth": {"Token": "tok-333", "password": "pw-444", "API_KEYS": {"a": "nested-555"}},
    "list": [{"accessToken": "arr-666"}, "plain-item"]
  })");
  LogCapture capture;
  Config::Load({kContent / "config.json", secrets});
  std::string line = Config::DescribeForLog();

  for (const char* secret :
       {"wx-key-111", "wx-secret-222", "tok-333", "pw-444", "nested-555", "arr-666"}) {
    // The search is for the values, since the key names stay visible in the line. Log entries
    // captured during Load are searched as well.
    EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    for (const auto& e : capture.Entries()) EXPECT_EQ(e.message.find(secret), std::string::npos);
  }
  EXPECT_NE(line.find("sdk.wechatAppKey=***"), std::string::npos) << line;
  // Masking passes from a secret key down to what lies beneath it, although the name a gives no
  // hint by itself.
  EXPECT_NE(line.find("auth.API_KEYS.a=***"), std::string::npos) << line;
  EXPECT_NE(line.find("sdk.adAppKey=\"\""), std::string::npos) << line;  // unset shows as unset
  EXPECT_NE(line.find("net.gameServerHost=\"127.0.0.1\""), std::string::npos) << line;
  EXPECT_NE(line.find("net.gameServerPort=23839"), std::string::npos) << line;
  // Array items are addressed by index, and this one is shown because nothing on its path names a
  // secret.
  EXPECT_NE(line.find("list.1=\"plain-item\""), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find("_doc"), std::string::npos);
  EXPECT_EQ(line.find("_comment"), std::string::npos);
}

// The directories the layers and the settings store come from.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values are copied, since the pointer from getenv need not survive setenv. nullopt marks a
    // variable that was not set, which lets TearDown tell unset from empty.
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* v = std::getenv(var);
      saved.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
    }
    root = fs::temp_directory_path() / ("qv_paths_" + std::to_string(::getpid()));
    // Removed and not created again, so the test can see which call makes a directory.
    fs::remove_all(root);
    setenv("HOME", (root / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [var, v] : saved) {
      if (v)
        setenv(var.c_str(), v->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
    // The override is static and would outlive the test.
    Paths::SetDataDirOverride(std::nullopt);
    fs::remove_all(root);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  fs::path root;
};

TEST_F(PathsTest, FollowsXdgWithHomeFallbacksAndTheDataDirOverride) {
  EXPECT_EQ(Paths::DataDir(), root / "home/.local/share/quivra");
  EXPECT_EQ(Paths::ConfigDir(), root / "home/.config/quivra");

  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
  EXPECT_EQ(Paths::DataDir(), root / "data/quivra");
  EXPECT_EQ(Paths::ConfigDir(), root / "cfg/quivra");
  // The weakest layer comes first: content, then the user's config directory, then the file given
  // by the caller. This fits the rule in Load that later layers win.
  EXPECT_EQ(Config::StandardLayers("/c", fs::path("/x.json")),
            (std::vector<fs::path>{"/c/config.json", root / "cfg/quivra/config.json", "/x.json"}));

  // A relative XDG value is invalid by the convention and ignored.
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(Paths::ConfigDir(), root / "home/.config/quivra");

  // The DataDir() calls so far only worked out a path; the directory appears once create is true.
  EXPECT_FALSE(fs::exists(root / "data/quivra"));
  EXPECT_EQ(Paths::DataDir(/*create=*/true), root / "data/quivra");
  EXPECT_TRUE(fs::is_directory(root / "data/quivra"));

  Paths::SetDataDirOverride(root / "profile");
  // The override is used as it stands, with no quivra added, and beats XDG_DATA_HOME, which is
  // still set.
  EXPECT_EQ(Paths::DataDir(true), root / "profile");
  EXPECT_TRUE(fs::is_directory(root / "profile"));
  EXPECT_EQ(Paths::ConfigDir(), root / "home/.config/quivra");  // the override is data only
}

}  // namespace
}  // namespace qv
