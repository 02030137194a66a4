// Text rules of the web side: nicknames, forms, ids, escaping and the http config.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "server/http/http_config.h"
#include "server/http/http_text.h"

namespace qv::server {
namespace {

// NicknameRefusal returns nullopt for a name that may be used and the text shown to the player
// otherwise, so the check is for an empty optional. The twelve-character Chinese name sits exactly
// on the length limit. It takes 36 bytes in UTF-8, so the limit has to count characters, not
// bytes.
TEST(HttpNickname, AcceptsWhatThePlayerTypedAsIs) {
  // The heart is followed by U+FE0F, a variation selector that draws nothing itself. It must pass
  // although other invisible characters are refused, or common emoji could not be typed.
  for (const char* name : {"弓箭手", "a", "Robin Hood", "一二三四五六七八九十一二", "x_y-z.1",
                           "🏹射手", "Ａｒｃｈｅｒ", "a&b\"c'", "\xE2\x9D\xA4\xEF\xB8\x8F射手" /* ❤️ */}) {
    EXPECT_EQ(NicknameRefusal(name), std::nullopt) << name;
  }
}

TEST(HttpNickname, RefusesWithAReason) {
  struct Case {
    // A std::string rather than a char pointer, so that the case with an embedded NUL keeps all
    // three of its bytes.
    std::string name;
    const char* reason;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\x01b"
  // would be one escape, not a control byte and the letter b. The expected texts also fix which
  // rule answers: U+202E counts as a control character, while the marks U+200F and U+061C fall
  // under the invisible ones.
  const Case cases[] = {
      {"", "昵称不能为空"},
      {" lead", "昵称首尾不能有空格"},
      {"trail ", "昵称首尾不能有空格"},
      {"\xE3\x80\x80全角", "昵称首尾不能有空格"},  // U+3000 ideographic space
      {"tab\t", "昵称首尾不能有空格"},
      {"一二三四五六七八九十一二三", "昵称不能超过12个字"},
      {"abcdefghijklm", "昵称不能超过12个字"},
      {"a\x01"
       "b",
       "昵称不能包含控制字符"},
      {std::string("a\0b", 3), "昵称不能包含控制字符"},
      {"a\nb", "昵称不能包含控制字符"},
      {"a\xE2\x80\xAE"
       "b",
       "昵称不能包含控制字符"},  // right-to-left override
      {"a\xE2\x80\x8F" "b", "昵称不能包含不可见字符"},  // right-to-left mark
      {"a\xD8\x9C" "b", "昵称不能包含不可见字符"},      // Arabic letter mark
      {"a\xE2\x80\x8B" "b", "昵称不能包含不可见字符"},  // zero-width space
      {"a\xE2\x80\x8D" "b", "昵称不能包含不可见字符"},  // zero-width joiner
      {"a\xEF\xBB\xBF" "b", "昵称不能包含不可见字符"},  // zero-width no-break space
      {"a\xC2\xAD" "b", "昵称不能包含不可见字符"},      // soft hyphen
      {"\xE3\x85\xA4", "昵称不能包含不可见字符"},      // Hangul filler U+3164
      {"a\xE2\xA0\x80" "b", "昵称不能包含不可见字符"},  // braille blank U+2800
      {"a\xEF\xBF\xBF", "昵称不能包含不可见字符"},      // noncharacter U+FFFF
      {"a\xEF\xB7\x90", "昵称不能包含不可见字符"},      // noncharacter U+FDD0
      {"a\xEE\x80\x80", "昵称不能包含不可见字符"},      // private use U+E000
      {"a\xCD\xB8", "昵称不能包含不可见字符"},          // unassigned U+0378
      {"<color=red>x</color>", "昵称不能包含尖括号<>"},
      {"a>b", "昵称不能包含尖括号<>"},
      {"\xFF"
       "abc",
       "昵称含有无效字符"},
      {"\xC0\xAF", "昵称含有无效字符"},          // overlong '/'
      {"\xED\xA0\x80", "昵称含有无效字符"},      // a surrogate
      {"abc\xE5\xBC", "昵称含有无效字符"},       // cut in the middle of a character
      {"\xF4\x90\x80\x80", "昵称含有无效字符"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    auto refusal = NicknameRefusal(c.name);
    // ASSERT rather than EXPECT, since the next line dereferences the optional and must not run
    // when the name was accepted.
    ASSERT_TRUE(refusal.has_value()) << c.name;
    EXPECT_EQ(*refusal, c.reason) << c.name;
  }
}

TEST(HttpForm, DecodesPairsInOrder) {
  // One body covers the decoding rules: %20 and + both become a space, %2B becomes a real plus,
  // and %E5%BC%93 joins into one character. A name without an equals sign gets an empty value, and
  // the empty piece between the two ampersands yields no pair.
  auto form = ParseForm("clientId=u%201&nickname=%E5%BC%93+x&empty=&flag&&a=%2B");
  ASSERT_TRUE(form.has_value());
  FormFields expected = {
      {"clientId", "u 1"}, {"nickname", "弓 x"}, {"empty", ""}, {"flag", ""}, {"a", "+"}};
  EXPECT_EQ(*form, expected);
  bool duplicate = false;
  EXPECT_EQ(FormValue(*form, "nickname", duplicate), "弓 x");
  EXPECT_EQ(FormValue(*form, "missing", duplicate), std::nullopt);
  // Neither a field found once nor a missing one may raise the flag.
  EXPECT_FALSE(duplicate);
}

TEST(HttpForm, RefusesBrokenEscapesAndDuplicates) {
  // The broken escapes are a percent sign with no digit, with one digit and with letters that are
  // not hex, in a field's name as well as in its value. One of them refuses the whole body.
  for (const char* body : {"a=%", "a=%4", "a=%zz", "%g1=x", "a=b%"})
    EXPECT_EQ(ParseForm(body), std::nullopt) << body;
  bool duplicate = false;
  auto form = ParseForm("nickname=a&nickname=b");
  ASSERT_TRUE(form.has_value());
  // ParseForm keeps both pairs; it is the lookup that refuses to choose. nullopt alone would look
  // like a missing field, so the flag tells the two apart.
  EXPECT_EQ(FormValue(*form, "nickname", duplicate), std::nullopt);
  EXPECT_TRUE(duplicate);
}

TEST(HttpFields, UserIdsAndShapes) {
  EXPECT_TRUE(IsUserId("100000"));
  EXPECT_TRUE(IsUserId("999999"));
  // Six digits are not enough: 012345 is refused for its leading zero, and full-width digits are
  // refused although they read as numbers.
  for (const char* bad :
       {"", "12345", "1234567", "012345", "12a456", " 12345", "-12345", "１２３４５６"})
    EXPECT_FALSE(IsUserId(bad)) << bad;
  // An empty token has a valid shape, while an empty uid below does not.
  EXPECT_TRUE(IsTokenShape(""));
  EXPECT_TRUE(IsTokenShape("abc.DEF_1-2~"));
  EXPECT_FALSE(IsTokenShape("a b"));
  EXPECT_FALSE(IsTokenShape(std::string(257, 'a')));
  EXPECT_TRUE(IsUidShape("u-1f3a"));
  EXPECT_FALSE(IsUidShape(""));
  EXPECT_FALSE(IsUidShape("a b"));
  EXPECT_FALSE(IsUidShape(std::string(129, 'a')));
}

TEST(HttpFields, HtmlEscapeCoversTextAndAttributes) {
  // The expected text holds each entity once. Escaping the ampersand after the other characters
  // would turn &lt; into &amp;lt; and fail here.
  EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(HttpConfigParse, DefaultsAndOverrides) {
  std::string error;
  // An empty object is a complete config: every key is optional and falls back to its default.
  auto defaults = ParseHttpConfig(nlohmann::json::object(), error);
  ASSERT_TRUE(defaults.has_value()) << error;
  EXPECT_EQ(defaults->port, 8080);
  EXPECT_EQ(defaults->shareBasePath, "/share/");
  EXPECT_EQ(defaults->coinsPerShare, 50);
  // Minutes east of UTC, so 480 is UTC+8 and the -300 used below is UTC-5.
  EXPECT_EQ(defaults->utcOffsetMinutes, 480);
  EXPECT_EQ(defaults->maxBodyBytes, 16u * 1024);

  // The _doc key is let through although unknown keys are refused, which leaves room for notes in
  // the settings file. Port 0 is a valid setting too.
  auto set =
      ParseHttpConfig(nlohmann::json::parse(R"({"_doc": {}, "port": 0, "shareBasePath": "/s/x/",
      "coinsPerShare": 70, "utcOffsetMinutes": -300, "downloadUrl": "https://example.org/a.apk"})"),
                      error);
  ASSERT_TRUE(set.has_value()) << error;
  EXPECT_EQ(set->port, 0);
  EXPECT_EQ(set->shareBasePath, "/s/x/");
  EXPECT_EQ(set->coinsPerShare, 70);
  EXPECT_EQ(set->utcOffsetMinutes, -300);
  EXPECT_EQ(set->downloadUrl, "https://example.org/a.apk");
}

TEST(HttpConfigParse, ShippedSettingsFileHoldsTheDefaults) {
  std::ifstream in(QV_SOURCE_DIR "/server/quivra-server.json");
  // With exceptions turned off, a missing or malformed file gives a discarded value, which the
  // is_object check below turns into a plain failure.
  auto root = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(root.is_object());
  std::string error;
  auto shipped = ParseHttpConfig(root["http"], error);
  ASSERT_TRUE(shipped.has_value()) << error;
  // Compared with the struct's own defaults, so changing a default in the code without changing
  // the settings file fails here.
  HttpConfig defaults;
  EXPECT_EQ(shipped->address, defaults.address);
  EXPECT_EQ(shipped->port, defaults.port);
  EXPECT_EQ(shipped->shareBasePath, defaults.shareBasePath);
  EXPECT_EQ(shipped->coinsPerShare, defaults.coinsPerShare);
  EXPECT_EQ(shipped->utcOffsetMinutes, defaults.utcOffsetMinutes);
  EXPECT_EQ(shipped->downloadUrl, defaults.downloadUrl);
  EXPECT_EQ(shipped->maxBodyBytes, defaults.maxBodyBytes);
  EXPECT_EQ(shipped->maxHeaderBytes, defaults.maxHeaderBytes);
  EXPECT_EQ(shipped->readTimeoutSeconds, defaults.readTimeoutSeconds);
  EXPECT_EQ(shipped->writeTimeoutSeconds, defaults.writeTimeoutSeconds);
  EXPECT_EQ(shipped->maxConnections, defaults.maxConnections);
}

TEST(HttpConfigParse, RefusesBadValuesAndUnknownKeys) {
  // Besides wrong types and ranges, the list has a path without its leading slash, one without its
  // trailing slash, a misspelt key and a root that is not an object.
  for (const char* text :
       {R"({"port": 70000})", R"({"port": "80"})", R"({"shareBasePath": "share/"})",
        R"({"shareBasePath": "/a b/"})", R"({"shareBasePath": "/x"})", R"({"coinsPerShare": -1})",
        R"({"utcOffsetMinutes": 900})", R"({"maxBodyBytes": 10})", R"({"readTimeoutSeconds": 0})",
        R"({"downloadUrl": ""})", R"({"prot": 8080})", R"([1])"}) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check below.
    std::string error;
    EXPECT_EQ(ParseHttpConfig(nlohmann::json::parse(text), error), std::nullopt) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace qv::server
