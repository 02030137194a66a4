// The share service (daily reward per user id) and the page a shared link opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/server/http_test_support.h"

namespace qv::server::testing {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// The values go in unescaped, so a test can pass an encoded byte such as "123456%00" or append
// "&lang=en" to the result. Timestamp and token stay empty, which the service accepts.
std::string ShareForm(const std::string& userId, const std::string& shareType = "23") {
  // The game's field order: the three authentication fields, then sharetype.
  return "userid=" + userId + "&timestamp=&token=&sharetype=" + shareType;
}

// Binary mode keeps the bytes as they are on disk, since the pictures are compared byte for byte.
// A file that cannot be opened gives an empty string and no error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The base SetUp starts the service with the default configuration. Each test has a new database,
// so a user id rewarded in one test is unused in the next.
class HttpShareTest : public HttpServiceTest {
 protected:
  json Today(const std::string& form) { return Post("/share/findUserTodayShareInfo", form).Json(); }
  // Hands back the whole reply: a parsed json object sorts its members, so their order can only be
  // checked on the raw body.
  Reply Reward(const std::string& form) { return Post("/share/shareResult", form); }
};

// The steps build on each other through the database: ask (isexist 0), claim, claim again, ask
// (isexist 1). Moving one changes what the later ones see.
TEST_F(HttpShareTest, OneRewardPerUserTypeAndDay) {
  json before = Today(ShareForm("123456"));
  EXPECT_EQ(before, json({{"state", 0}, {"msg", "ok"}, {"isexist", 0}}));

  Reply first = Reward(ShareForm("123456"));
  ASSERT_EQ(first.status, 200) << first.body;
  // More than two members: the game reads an object of exactly two as an error.
  EXPECT_EQ(first.body, R"({"state":0,"msg":"ok","coincount":50})");

  Reply second = Reward(ShareForm("123456"));
  json refused = second.Json();
  ASSERT_TRUE(refused.is_object());
  EXPECT_EQ(refused.size(), 2u) << second.body;
  EXPECT_TRUE(second.body.starts_with(R"({"state":)")) << second.body;
  EXPECT_EQ(refused["msg"], "已达今日分享上限");
  EXPECT_FALSE(refused.contains("coincount"));
  // A third claim is refused too, so it can show the English text. Without lang the message is
  // Chinese.
  EXPECT_EQ(Reward(ShareForm("123456") + "&lang=en").Json()["msg"], "Today's share limit is reached");
  EXPECT_EQ(Today(ShareForm("123456"))["isexist"], 1);

  // Another user id, or another share type, has its own reward.
  EXPECT_EQ(Today(ShareForm("654321"))["isexist"], 0);
  // Rewards are kept apart by user id, share type and day: 123456 with type 23 is used up, while
  // 654321 with 23 and 123456 with 22 still pay 50.
  EXPECT_EQ(Reward(ShareForm("654321")).Json()["coincount"], 50);
  EXPECT_EQ(Reward(ShareForm("123456", "22")).Json()["coincount"], 50);
}

// Shanghai is eight hours ahead of UTC, so its day turns at 16:00 UTC, 60 seconds after the pinned
// time. With days counted in UTC the second reward below would be refused.
TEST_F(HttpShareTest, TheDayEndsAtMidnightInShanghai) {
  // The pinned clock reads 23:59:00 in Shanghai (15:59 UTC).
  ASSERT_EQ(Reward(ShareForm("200000")).Json()["coincount"], 50);
  SetNow(std::chrono::system_clock::time_point(seconds(kPinnedSeconds + 59)));  // 23:59:59
  EXPECT_EQ(Today(ShareForm("200000"))["isexist"], 1);
  EXPECT_EQ(Reward(ShareForm("200000")).Json().size(), 2u);

  SetNow(std::chrono::system_clock::time_point(seconds(kPinnedSeconds + 60)));  // 00:00:00
  EXPECT_EQ(Today(ShareForm("200000"))["isexist"], 0);
  EXPECT_EQ(Reward(ShareForm("200000")).Json()["coincount"], 50);
  // The new day pays once as well: the second claim gets the two-member refusal.
  EXPECT_EQ(Reward(ShareForm("200000")).Json().size(), 2u);

  // Going back a day finds the first share still recorded.
  SetNow(std::chrono::system_clock::time_point(seconds(kPinnedSeconds)));
  EXPECT_EQ(Today(ShareForm("200000"))["isexist"], 1);
}

TEST_F(HttpShareTest, FieldsAreCheckedBeforeStorage) {
  // Refused here are user ids with five or seven digits, a leading zero, a letter or a sign, and
  // share types that are empty, not a number or five digits long. A missing field, a repeated
  // field and a broken percent escape are refused too, even if the other values are good.
  const std::string bad[] = {
      "timestamp=&token=&sharetype=23",  // no user id
      ShareForm("12345"),
      ShareForm("1234567"),
      ShareForm("012345"),
      ShareForm("12345a"),
      ShareForm("-12345"),
      ShareForm("123456%00"),
      ShareForm("123456", ""),
      ShareForm("123456", "x"),
      ShareForm("123456", "12345"),
      "userid=123456&timestamp=&token=&",  // no share type
      "userid=123456&timestamp=12:00&token=&sharetype=23",
      "userid=123456&timestamp=&token=a%20b&sharetype=23",
      "userid=123456&userid=654321&timestamp=&token=&sharetype=23",
      "userid=123456&timestamp=&token=&sharetype=23&sharetype=22",
      "userid=%zz",
  };
  for (const auto& form : bad) {
    // Both endpoints must apply the same checks, the one that asks and the one that records.
    for (const char* endpoint : {"/share/findUserTodayShareInfo", "/share/shareResult"}) {
      Reply r = Post(endpoint, form);
      EXPECT_EQ(r.status, 400) << endpoint << " " << form;
      // The error repeats the HTTP status in "state" and keeps to two members, the shape the game
      // reads as an error.
      json j = r.Json();
      EXPECT_EQ(j.size(), 2u) << form;
      EXPECT_EQ(j["state"], 400) << form;
    }
  }
  // None of them used the day's reward of 123456.
  EXPECT_EQ(Reward(ShareForm("123456")).Json()["coincount"], 50);
  // A real time stamp and token of the right shape are fine.
  EXPECT_EQ(Today("userid=123456&timestamp=1735000000&token=ab.C-d_~&sharetype=23")["isexist"], 1);
}

TEST_F(HttpShareTest, WrongMethodGetsTheErrorShape) {
  Reply r = Get("/share/shareResult");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.Json(), json({{"state", 405}, {"msg", "请求方法不支持"}}));
  EXPECT_EQ(r.headers[http::field::allow], "POST");
}

// Ties the game's configuration to the server's defaults: a new default port or share path must be
// changed in content/config.json as well, or the game calls the wrong address.
TEST_F(HttpShareTest, GameConfigPointsAtTheDefaultSharePath) {
  json game = json::parse(ReadFile(QV_SOURCE_DIR "/content/config.json"));
  HttpConfig defaults;
  EXPECT_EQ(game["net"]["shareServiceBase"],
            "http://127.0.0.1:" + std::to_string(defaults.port) + defaults.shareBasePath);
  EXPECT_EQ(game["net"]["apiHost"], "http://127.0.0.1:" + std::to_string(defaults.port));
  EXPECT_EQ(game["net"]["sharePageHost"], "http://127.0.0.1:" + std::to_string(defaults.port));
}

TEST_F(HttpShareTest, SharePageForAValidUserId) {
  Reply r = Get("/Flintfolk/shareDownloadPage?userid=123456");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.headers[http::field::content_type], "text/html; charset=utf-8");
  // A missing header reads as an empty string, so the search fails then too.
  EXPECT_NE(r.headers["Content-Security-Policy"].find("default-src 'none'"), std::string::npos);
  // The last link is written with &amp; because it stands inside an HTML attribute; a browser
  // turns it back into "/play/?from=share&ref=123456".
  for (const char* piece :
       {"<html lang=\"zh-CN\">", "name=\"viewport\"", "/Flintfolk/assets/title.svg",
        "魔性小游戏再度来袭，<br>欢迎来战！", "<b>123456</b>", "立即下载",
        "href=\"market://details?id=com.quivra.player\"", "立即试玩",
        "href=\"/play/?from=share&amp;ref=123456\""}) {
    EXPECT_NE(r.body.find(piece), std::string::npos) << piece;
  }
  // Every picture the page asks for is served, exactly as drawn in content/.
  const std::pair<const char*, const char*> art[] = {{"title.svg", "SplashTitle.svg"},
                                                     {"emblem.svg", "SplashEmblem.svg"},
                                                     {"background.svg", "SplashBackground.svg"}};
  // The public names differ from the file names, so each pair checks the link in the page, the
  // served type and the bytes behind it.
  for (const auto& [served, file] : art) {
    EXPECT_NE(r.body.find(std::string("/Flintfolk/assets/") + served), std::string::npos) << served;
    Reply svg = Get(std::string("/Flintfolk/assets/") + served);
    EXPECT_EQ(svg.status, 200) << served;
    EXPECT_EQ(svg.headers[http::field::content_type], "image/svg+xml");
    EXPECT_EQ(svg.body, ReadFile(std::string(QV_SOURCE_DIR "/content/Texture2D/") + file))
        << served;
  }
  EXPECT_EQ(Get("/Flintfolk/assets/missing.svg").status, 404);
  // The client sends the dots as written, so refusing them is up to the server.
  EXPECT_EQ(Get("/Flintfolk/assets/../config.json").status, 404);
}

// The order of choice is a known lang in the link, then the browser's language with the highest
// weight, then Chinese. In "en;q=0.5, zh;q=0.8" Chinese wins with 0.8, in "zh;q=0.4, de;q=0.7"
// German wins and gets the English page, and a weight of 0 rules a language out.
TEST_F(HttpShareTest, SharePageSpeaksTheLinksLanguageOrElseTheBrowsersChineseByDefault) {
  struct Case {
    const char* query;
    const char* acceptLanguage;  // nullptr: no header
    bool english;
  } cases[] = {
      {"", nullptr, false},
      {"", "", false},
      {"", "*", false},
      {"", "zh-CN,zh;q=0.9,en;q=0.8", false},
      {"", "ZH-tw", false},
      {"", "en-US,en;q=0.9", true},
      {"", "fr-FR", true},  // any language but Chinese reads the English page
      {"", "en;q=0.5, zh;q=0.8", false},
      {"", "zh;q=0.4, de;q=0.7", true},
      {"", "zh;q=0, en", true},
      {"", "en;q=abc, zh", false},  // a weight that is no number counts for nothing
      {"", ",,;q=1,", false},
      {"&lang=en", nullptr, true},
      {"&lang=en", "zh-CN", true},  // the link's choice wins
      {"&lang=zh", "en-US", false},
      {"&lang=xx", "en-US", true},  // a language it has not: the browser decides
      {"&lang=%65n", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + (c.acceptLanguage ? c.acceptLanguage : "(none)"));
    const std::string target = std::string("/Flintfolk/shareDownloadPage?userid=123456") + c.query;
    // The fixture's Get takes no header fields, so a row with a header goes through a Client of
    // its own. An empty string still sends the header, while nullptr leaves it out.
    Reply r = c.acceptLanguage ? Client(port).Send(http::verb::get, target, {}, {},
                                                   {{http::field::accept_language, c.acceptLanguage}})
                               : Get(target);
    ASSERT_EQ(r.status, 200);
    // Expected on every row, even where the link decides, so that a cache keeps the replies for
    // different browsers apart.
    EXPECT_EQ(r.headers[http::field::vary], "Accept-Language");
    const std::vector<const char*> chinese = {"<html lang=\"zh-CN\">", "好友 <b>123456</b> 邀请你",
                                              "立即下载", "立即试玩"};
    const std::vector<const char*> english = {"<html lang=\"en\">",
                                              "Your friend <b>123456</b> invites you", ">Download<",
                                              ">Play now<"};
    for (const char* piece : c.english ? english : chinese)
      EXPECT_NE(r.body.find(piece), std::string::npos) << piece;
    // The other language's pieces must be absent, which catches a page that is only half
    // translated.
    for (const char* piece : c.english ? chinese : english)
      EXPECT_EQ(r.body.find(piece), std::string::npos) << piece;
    // Nothing Chinese is left on the English page (no lead byte of a CJK ideograph).
    if (c.english) {
      // The cast matters where char is signed: 0xE4 would be negative there and the comparison
      // would miss it. Continuation bytes lie in 0x80 to 0xBF, so each ideograph is counted once.
      EXPECT_EQ(std::count_if(r.body.begin(), r.body.end(),
                              [](char b) { return (unsigned char)b >= 0xE4 && (unsigned char)b <= 0xE9; }),
                0);
    }
  }
  // The error for a bad user id follows the same language choice as the page.
  EXPECT_EQ(Get("/Flintfolk/shareDownloadPage?userid=1&lang=en").Json()["msg"],
            "This share link is not valid");
  EXPECT_EQ(Get("/Flintfolk/shareDownloadPage?userid=1").Json()["msg"], "分享链接无效");
}

TEST_F(HttpShareTest, SharePageRefusesWhatIsNotAUserId) {
  for (const char* query :
       {"", "?", "?userid=", "?userid=12345", "?userid=%3Cscript%3Ealert(1)%3C/script%3E",
        "?userid=<script>alert(1)</script>", "?userid=123456&userid=654321", "?userid=123456%22%3E",
        "?user=123456", "?userid=%zz"}) {
    Reply r = Get(std::string("/Flintfolk/shareDownloadPage") + query);
    EXPECT_EQ(r.status, 400) << query;
    // The page's errors carry "code", while the share service's carry "state".
    EXPECT_EQ(r.Json()["code"], 400) << query;
    // The refused value must not come back in the reply, whether it was sent raw or
    // percent-encoded.
    EXPECT_EQ(r.body.find("<script"), std::string::npos) << query;
    EXPECT_EQ(r.body.find("alert"), std::string::npos) << query;
  }
  EXPECT_EQ(Post("/Flintfolk/shareDownloadPage?userid=123456", "").status, 405);
}

class HttpShareConfiguredTest : public HttpServiceTest {
 protected:
  // Replaces the base SetUp without calling it, because the configuration has to be complete
  // before the one StartService call.
  void SetUp() override {
    HttpConfig config;
    config.shareBasePath = "/svc/share/";
    config.coinsPerShare = 80;
    config.utcOffsetMinutes = 0;
    // The ampersand and the quotes are there to show that the address is escaped when it goes into
    // the page's href.
    config.downloadUrl = "https://example.org/get?a=1&b=\"2\"";
    StartService(config);
  }
};

TEST_F(HttpShareConfiguredTest, BasePathCoinsZoneAndDownloadTargetFollowTheConfig) {
  // The configured base replaces the default one, so the old path is gone. Its trailing slash does
  // not lead to a doubled slash in the new path.
  EXPECT_EQ(Post("/share/shareResult", ShareForm("300000")).status, 404);
  EXPECT_EQ(Post("/svc/share/shareResult", ShareForm("300000")).Json()["coincount"], 80);
  // At UTC+0 the pinned 15:59 and 16:00 are the same day.
  SetNow(std::chrono::system_clock::time_point(seconds(kPinnedSeconds + 60)));
  // With the default Shanghai day this minute would cross midnight and isexist would be 0.
  EXPECT_EQ(Post("/svc/share/findUserTodayShareInfo", ShareForm("300000")).Json()["isexist"], 1);

  std::string page = Get("/Flintfolk/shareDownloadPage?userid=300000").body;
  EXPECT_NE(page.find("href=\"https://example.org/get?a=1&amp;b=&quot;2&quot;\""),
            std::string::npos);
}

}  // namespace
}  // namespace qv::server::testing
