// The rankings and rename API over real HTTP on loopback, storage on SQLite.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "tests/server/http_test_support.h"

namespace qv::server::testing {
namespace {

using nlohmann::json;

// Builds the rename form body. Letters, digits, '-', '_' and '.' pass through, and other bytes
// become %XX, so a space is sent as %20 and "&" as %26, which keeps a nickname from splitting the
// form into extra fields. UTF-8 is escaped byte by byte: "弓" becomes "%E5%BC%93".
std::string Form(const std::string& uid, const std::string& nickname) {
  auto escape = [](const std::string& s) {
    std::string out;
    const char* hex = "0123456789ABCDEF";
    // The loop variable has to be unsigned: with a signed char, a byte such as 0xE5 would be
    // negative, which std::isalnum does not accept, and c >> 4 would index outside hex.
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
        out.push_back(static_cast<char>(c));
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };
  return "clientId=" + escape(uid) + "&nickname=" + escape(nickname);
}

// Adds nothing to the shared fixture; the separate name gives these tests a suite of their own.
class HttpApiTest : public HttpServiceTest {};

// Walks through successes, a bad count, unknown paths and wrong methods. No expected status is
// listed: the body's "code" is compared with the HTTP status that actually came, so this test
// fixes the shape of replies while the tests below fix their values.
TEST_F(HttpApiTest, EveryReplyIsTheEnvelopeInOrder) {
  auto uid = NewIdentity("order-1").uid;
  const std::pair<std::string, std::string> requests[] = {
      {"GET", "/game-api/health"},
      {"GET", "/game-api/api/rank/score/" + uid + "/30"},
      {"GET", "/game-api/api/rank/pk/0/30"},
      {"GET", "/game-api/api/rank/score/0/0"},
      {"GET", "/game-api/api/nothing"},
      {"GET", "/"},
      {"POST", "/game-api/api/rank/score/0/30"},
      {"GET", "/game-api/api/user/rename"},
      {"POST", "/game-api/api/user/rename"},
  };
  for (const auto& [method, target] : requests) {
    // A new connection for each request, so a reply that ends its connection cannot disturb the
    // next one.
    Client client(port);
    Reply r = method == "GET" ? client.Get(target) : client.Post(target, "");
    SCOPED_TRACE(method + " " + target);
    // The game reads the message as the second member by position.
    EXPECT_TRUE(r.body.starts_with("{\"code\":" + std::to_string(r.status) + ",\"msg\":\""))
        << r.body;
    json j = r.Json();
    ASSERT_TRUE(j.is_object());
    // With "code" and "msg" already matched by the prefix and "data" checked next, a size of three
    // rules out further members.
    EXPECT_EQ(j.size(), 3u);
    EXPECT_TRUE(j.contains("data"));
    EXPECT_EQ(r.headers[http::field::content_type], "application/json; charset=utf-8");
  }
}

TEST_F(HttpApiTest, ScoreRankingBestFirstWithOwnRank) {
  // Ties go to the earlier score: "tie-early" posts 500 before "tie-late".
  const std::pair<const char*, int> scores[] = {
      {"s-low", 10}, {"tie-early", 500}, {"s-top", 900}, {"tie-late", 500}, {"s-mid", 300}};
  std::map<std::string, std::string> names;
  // Scores are stored one after another in array order, and the tie depends on it: posting these
  // in parallel would leave the order of the two 500s open.
  for (const auto& [uid, score] : scores) {
    names[uid] = NewIdentity(uid).nickname;
    // The job gets its own std::string and int instead of references to the loop's bindings.
    OnStorage([uid = std::string(uid), score = score](Storage& s) {
      return s.PostBestScore(uid, score);
    });
  }
  NewIdentity("no-score");

  Reply r = Get("/game-api/api/rank/score/tie-late/30");
  ASSERT_EQ(r.status, 200) << r.body;
  json j = r.Json();
  EXPECT_EQ(j["msg"], "success");
  // The two 500s take places 2 and 3 in the order they were posted, so the expected ranks run from
  // 1 for s-top to 5 for s-low.
  const char* order[] = {"s-top", "tie-early", "tie-late", "s-mid", "s-low"};
  const int expected[] = {900, 500, 500, 300, 10};
  ASSERT_EQ(j["data"]["rankList"].size(), 5u);  // no-score stays out
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(j["data"]["rankList"][i]["nickname"], names[order[i]]);
    EXPECT_TRUE(j["data"]["rankList"][i]["score"].is_number_integer());
    EXPECT_EQ(j["data"]["rankList"][i]["score"], expected[i]);
  }
  EXPECT_EQ(j["data"]["myRank"]["nickname"], names["tie-late"]);
  EXPECT_EQ(j["data"]["myRank"]["score"], 500);
  // Equal scores do not share a rank: tie-late is 3, matching its place in the list, although its
  // score equals that of the player at 2.
  EXPECT_EQ(j["data"]["myRank"]["rank"], 3);

  // The count cuts the list but not the ranking behind myRank, so the lowest of five players still
  // learns its rank from a list of two.
  json top2 = Get("/game-api/api/rank/score/s-low/2").Json();
  ASSERT_EQ(top2["data"]["rankList"].size(), 2u);
  EXPECT_EQ(top2["data"]["myRank"]["rank"], 5);  // outside the list, still ranked

  // Covers a uid of "0", an identity without a score and a uid nobody created. Having no rank is
  // not an error: the reply is still 200 with the full list, and myRank is null.
  for (const char* nobody : {"0", "no-score", "never-seen"}) {
    json mine = Get(std::string("/game-api/api/rank/score/") + nobody + "/30").Json();
    EXPECT_EQ(mine["code"], 200) << nobody;
    EXPECT_EQ(mine["data"]["rankList"].size(), 5u) << nobody;
    EXPECT_TRUE(mine["data"]["myRank"].is_null()) << nobody;
  }
}

TEST_F(HttpApiTest, ConcurrentRankingRequestsEachGetTheirOwnAnswer) {
  // Requests that meet while the storage is busy are answered together; each
  // still gets its own list length and its own rank.
  constexpr int kPlayers = 10;
  // Player c-i holds 100 * (i + 1) points, which makes its rank 10 - i: c-9 leads with 1000 and
  // c-0 is tenth with 100. The threads below compute their expected answers from this alone.
  for (int i = 0; i < kPlayers; ++i) {
    std::string uid = "c-" + std::to_string(i);
    NewIdentity(uid);
    OnStorage([uid, i](Storage& s) { return s.PostBestScore(uid, 100 * (i + 1)); });
  }
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  // Twelve threads send ten requests each, with player and list length varied by thread and step,
  // so that requests meeting at the storage tend to differ. An answer handed to the wrong caller
  // then shows up as a wrong size, rank or score.
  for (int t = 0; t < 12; ++t) {
    callers.emplace_back([&, t] {
      Client client(port);
      for (int k = 0; k < 10; ++k) {
        int who = (t + k) % kPlayers;
        // Runs from 1 to 12, so some requests ask for more entries than the ten players there are,
        // and std::min below caps the expected size. For t = 3 and k = 4 the player is c-7 and n
        // is 2: two entries, own rank 3, own score 800.
        int n = 1 + (t * 3 + k) % 12;
        json j =
            client
                .Get("/game-api/api/rank/score/c-" + std::to_string(who) + "/" + std::to_string(n))
                .Json();
        bool ok = j["code"] == 200 &&
                  j["data"]["rankList"].size() == std::size_t(std::min(n, kPlayers)) &&
                  j["data"]["rankList"][0]["score"] == 100 * kPlayers &&
                  j["data"]["myRank"]["rank"] == kPlayers - who &&
                  j["data"]["myRank"]["score"] == 100 * (who + 1);
        // Threads only count mismatches; the single expectation on the total runs after the joins.
        if (!ok) ++wrong;
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Wins decide first, then the rate. p-a and p-b both have 3 wins, and p-a leads with 100% against
// 50%. p-c has the same 50% as p-b but comes after it with 2 wins.
TEST_F(HttpApiTest, PkRankingByWinsThenRateThenFewerDuels) {
  for (const char* uid : {"p-a", "p-b", "p-c", "p-d", "idle"}) NewIdentity(uid);
  std::int64_t battle = 1;
  // Stores one finished duel under a fresh battle number, so repeated pairings count as separate
  // duels.
  auto duel = [&](const char* winner, const char* loser) {
    DuelRecord record{battle++, winner, loser};
    // The comma operator runs RecordDuel and then makes true the job's value, whatever RecordDuel
    // itself yields.
    OnStorage([record](Storage& s) { return s.RecordDuel(record), true; });
  };
  duel("p-a", "p-d"), duel("p-a", "p-d"), duel("p-a", "p-b");
  duel("p-b", "p-c"), duel("p-b", "p-c"), duel("p-b", "p-d");
  duel("p-c", "p-b"), duel("p-c", "p-b");
  // p-a 3 of 3, p-b 3 of 6, p-c 2 of 4, p-d 0 of 3.
  Reply r = Get("/game-api/api/rank/pk/p-c/30");
  ASSERT_EQ(r.status, 200) << r.body;
  json list = r.Json()["data"]["rankList"];
  ASSERT_EQ(list.size(), 4u);  // idle never fought
  // Reads the nickname back from storage to compare with the list. The optional is dereferenced
  // unchecked, so the uid must belong to an identity created above.
  auto nick = [&](const char* uid) {
    return OnStorage([uid = std::string(uid)](Storage& s) { return s.FindIdentity(uid); })
        ->nickname;
  };
  EXPECT_EQ(list[0]["nickname"], nick("p-a"));
  // The rate is a string with two fixed decimals, not a number, so "100.00" and "0.00" keep their
  // zeros.
  EXPECT_EQ(list[0]["pkWin"], "100.00");
  EXPECT_EQ(list[1]["nickname"], nick("p-b"));
  EXPECT_EQ(list[1]["pkCount"], 6);
  EXPECT_EQ(list[1]["pkVictory"], 3);
  EXPECT_EQ(list[1]["pkDefeat"], 3);
  EXPECT_EQ(list[1]["pkWin"], "50.00");
  EXPECT_EQ(list[2]["nickname"], nick("p-c"));
  EXPECT_EQ(list[2]["pkWin"], "50.00");
  EXPECT_EQ(list[3]["nickname"], nick("p-d"));
  EXPECT_EQ(list[3]["pkWin"], "0.00");
  EXPECT_EQ(list[3]["pkDefeat"], 3);
  json mine = r.Json()["data"]["myRank"];
  // p-c is third with four duels: two wins over p-b and two losses to it.
  EXPECT_EQ(mine["rank"], 3);
  EXPECT_EQ(mine["pkCount"], 4);
  EXPECT_TRUE(Get("/game-api/api/rank/pk/idle/30").Json()["data"]["myRank"].is_null());
}

TEST_F(HttpApiTest, WinRateRoundsToTwoDecimals) {
  NewIdentity("w-1"), NewIdentity("w-2");
  // 2 wins in 3 duels: 66.67, the figure the game shows with "%".
  std::int64_t battle = 100;
  // w-1 wins battles 100 and 101 and loses 102. Its 2/3 has to round up to 66.67, where cutting
  // off would give 66.66; w-2's 1/3 rounds down to 33.33.
  for (auto [w, l] : {std::pair{"w-1", "w-2"}, {"w-1", "w-2"}, {"w-2", "w-1"}}) {
    DuelRecord record{battle++, w, l};
    OnStorage([record](Storage& s) { return s.RecordDuel(record), true; });
  }
  // Asked as "0", since just the list matters here and not an own rank.
  json list = Get("/game-api/api/rank/pk/0/30").Json()["data"]["rankList"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["pkWin"], "66.67");
  EXPECT_EQ(list[1]["pkWin"], "33.33");
}

TEST_F(HttpApiTest, RankingCountOutsideOneToHundredIsRefused) {
  // Beyond the range, the count must be plain digits: "3x" is not read as 3, and "%31", the
  // escaped form of "1", is refused instead of being decoded.
  for (const char* n : {"0", "101", "1000", "-1", "abc", "3x", "%31"}) {
    for (const char* kind : {"score", "pk"}) {
      Reply r = Get(std::string("/game-api/api/rank/") + kind + "/0/" + n);
      EXPECT_EQ(r.status, 400) << kind << " " << n;
      EXPECT_EQ(r.Json()["code"], 400);
      EXPECT_FALSE(r.Json()["msg"].get<std::string>().empty());
    }
  }
  // Both ends of the range are allowed.
  EXPECT_EQ(Get("/game-api/api/rank/score/0/1").status, 200);
  EXPECT_EQ(Get("/game-api/api/rank/score/0/100").status, 200);
  // A missing or an extra path segment makes a different path and gets 404. An empty uid between
  // two slashes still reaches the ranking, which refuses it with 400.
  EXPECT_EQ(Get("/game-api/api/rank/score/0").status, 404);
  EXPECT_EQ(Get("/game-api/api/rank/score/0/30/x").status, 404);
  EXPECT_EQ(Get("/game-api/api/rank/score//30").status, 400);
}

TEST_F(HttpApiTest, RenameStoresTheNameExactlyOnce) {
  auto uid = NewIdentity("r-1").uid;
  const std::string name = "弓 手 Ａ&1";  // inner spaces and fullwidth kept as typed
  Reply r = Post("/game-api/api/user/rename", Form(uid, name));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"code":200,"msg":"success","data":")" + name + "\"}");
  auto stored = OnStorage([uid](Storage& s) { return s.FindIdentity(uid); });
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->nickname, name);
  EXPECT_TRUE(stored->renamed);

  // The second name is different and free, so the 403 can only come from the rename being used up,
  // and the stored name must stay the first one.
  Reply again = Post("/game-api/api/user/rename", Form(uid, "另一个"));
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.Json()["msg"], "昵称只能修改一次");
  EXPECT_EQ(OnStorage([uid](Storage& s) { return s.FindIdentity(uid); })->nickname, name);
}

TEST_F(HttpApiTest, RenameRefusals) {
  NewIdentity("r-holder");
  // Puts "Archer" in use, the name that the 409 cases run into through case, a look-alike letter
  // and a full-width letter.
  OnStorage([](Storage& s) { return s.Rename("r-holder", "Archer"); });
  NewIdentity("r-2");
  struct Case {
    std::string form;
    int code;
    std::string msg;
  };
  // Cases written as raw strings carry bytes or shapes that Form would not produce. They separate
  // two layers: "%zz" is a broken escape and fails as a bad form, while "%FF%FE" decodes well but
  // is not UTF-8 and fails as a bad nickname. The long name has 13 characters, one over the limit.
  const Case cases[] = {
      {Form("r-2", "archer"), 409, "该昵称已被使用，请换一个"},  // case-insensitive
      {Form("r-2", "ARCHER"), 409, "该昵称已被使用，请换一个"},
      {"clientId=r-2&nickname=Arch%D0%B5r", 409, "该昵称已被使用，请换一个"},  // Cyrillic е
      {"clientId=r-2&nickname=%EF%BC%A1rcher", 409, "该昵称已被使用，请换一个"},  // full-width Ａ
      {"clientId=r-2&nickname=Arc%E2%80%8Bher", 400, "昵称不能包含不可见字符"},  // zero-width space
      {Form("unknown-uid", "新名字"), 404, "用户不存在"},
      {Form("", "新名字"), 404, "用户不存在"},  // the game's clientId before it has a UID
      {Form("r-2", ""), 400, "昵称不能为空"},
      {Form("r-2", " 空格"), 400, "昵称首尾不能有空格"},
      {Form("r-2", "<color=red>红</color>"), 400, "昵称不能包含尖括号<>"},
      {Form("r-2", "一二三四五六七八九十一二三"), 400, "昵称不能超过12个字"},
      {"clientId=r-2&nickname=%FF%FE", 400, "昵称含有无效字符"},
      {"clientId=r-2&nickname=a%00b", 400, "昵称不能包含控制字符"},
      {"clientId=r-2", 400, "请求参数错误"},
      {"nickname=x", 400, "请求参数错误"},
      {"clientId=r-2&nickname=a&nickname=b", 400, "请求参数错误"},
      {"clientId=r-2&nickname=%E5%BC", 400, "昵称含有无效字符"},
      {"clientId=r-2&nickname=%zz", 400, "请求参数错误"},
  };
  // The cases share r-2, so a refusal that used up its rename would turn the later ones into 403
  // and fail the final rename as well.
  for (const auto& c : cases) {
    Reply r = Post("/game-api/api/user/rename", c.form);
    EXPECT_EQ(r.status, c.code) << c.form;
    json j = r.Json();
    EXPECT_EQ(j["code"], c.code) << c.form;
    EXPECT_EQ(j["msg"], c.msg) << c.form;
  }
  // None of them used the one rename.
  EXPECT_EQ(Post("/game-api/api/user/rename", Form("r-2", "终于")).status, 200);
}

// The form's "lang" asks for the refusal in English; anything else keeps the Chinese.
TEST_F(HttpApiTest, RenameRefusalsInThePlayersLanguage) {
  NewIdentity("l-holder");
  // Takes "Archer" so that the same clash can be asked for in English, in an unknown language and
  // with an empty "lang".
  OnStorage([](Storage& s) { return s.Rename("l-holder", "Archer"); });
  NewIdentity("l-1");
  const struct {
    std::string form;
    int code;
    std::string msg;
  } cases[] = {
      {Form("l-1", "archer") + "&lang=en", 409, "That nickname is taken, try another"},
      {Form("l-1", "") + "&lang=en", 400, "The nickname is empty"},
      {Form("l-1", "<b>") + "&lang=en", 400, "No angle brackets <>"},
      {"clientId=l-1&lang=en", 400, "Bad request"},
      {Form("l-1", "archer") + "&lang=fr", 409, "该昵称已被使用，请换一个"},
      {Form("l-1", "archer") + "&lang=", 409, "该昵称已被使用，请换一个"},
  };
  // Only the message depends on the language; the status is the same either way.
  for (const auto& c : cases) {
    Reply r = Post("/game-api/api/user/rename", c.form);
    EXPECT_EQ(r.status, c.code) << c.form;
    EXPECT_EQ(r.Json()["msg"], c.msg) << c.form;
  }
  // Success keeps its fixed "success" message in English too. This rename must go through, because
  // the refusal after it depends on the one rename being spent.
  ASSERT_EQ(Post("/game-api/api/user/rename", Form("l-1", "新") + "&lang=en").Json()["msg"], "success");
  EXPECT_EQ(Post("/game-api/api/user/rename", Form("l-1", "再") + "&lang=en").Json()["msg"],
            "You can rename only once");
}

TEST_F(HttpApiTest, RenameRefusesOtherBodyTypes) {
  auto uid = NewIdentity("r-json").uid;
  // The JSON is well formed and names a real identity, so the refusal rests on the content type.
  Reply r = Client(port).Send(http::verb::post, "/game-api/api/user/rename",
                              R"({"clientId":"r-json","nickname":"x"})", "application/json");
  EXPECT_EQ(r.status, 415);
  EXPECT_EQ(r.Json()["code"], 415);
  // A charset parameter after the form type is accepted. The 200 also shows that the 415 before it
  // did not use up the rename.
  Reply charset = Client(port).Send(http::verb::post, "/game-api/api/user/rename", Form(uid, "好"),
                                    "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(charset.status, 200) << charset.body;
}

TEST_F(HttpApiTest, TwoIdentitiesRacingForOneNicknameOneWins) {
  constexpr int kRounds = 20;
  // Each round needs a fresh pair, since the winner of a round has spent its rename. Creating them
  // up front keeps that work out of the races.
  for (int i = 0; i < kRounds; ++i) {
    NewIdentity("race-a" + std::to_string(i));
    NewIdentity("race-b" + std::to_string(i));
  }
  for (int i = 0; i < kRounds; ++i) {
    // Differently cased, so the clash is the case-insensitive one.
    const std::string names[2] = {"Race" + std::to_string(i), "RACE" + std::to_string(i)};
    // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
    // needed.
    int codes[2] = {0, 0};
    std::vector<std::thread> racers;
    for (int k = 0; k < 2; ++k) {
      racers.emplace_back([&, k] {
        std::string uid = std::string(k == 0 ? "race-a" : "race-b") + std::to_string(i);
        codes[k] = Post("/game-api/api/user/rename", Form(uid, names[k])).status;
      });
    }
    for (auto& t : racers) t.join();
    // The two sums together demand one 200 and one 409. Two winners fail the first check, and a
    // loser that got a 500 instead of a clash fails the second.
    EXPECT_EQ((codes[0] == 200) + (codes[1] == 200), 1) << names[0];
    EXPECT_EQ((codes[0] == 409) + (codes[1] == 409), 1) << names[0];
  }
}

TEST_F(HttpApiTest, WrongMethodAndUnknownPath) {
  Reply post = Post("/game-api/api/rank/pk/0/30", "");
  EXPECT_EQ(post.status, 405);
  // A known path with the wrong method names the right one in Allow: GET for rankings here, POST
  // for renaming below.
  EXPECT_EQ(post.headers[http::field::allow], "GET");
  EXPECT_EQ(post.Json()["code"], 405);
  Reply del = Client(port).Send(http::verb::delete_, "/game-api/api/user/rename");
  EXPECT_EQ(del.status, 405);
  EXPECT_EQ(del.headers[http::field::allow], "POST");
  // Near misses of real routes: a ranking without its kind, an unknown kind, an extra segment
  // after rename and an unknown name under /share.
  for (const char* path : {"/game-api/api/rank/", "/game-api/api/rank/level/0/30", "/index.html",
                           "/game-api/api/user/rename/x", "/share/other"}) {
    Reply r = Get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.Json()["code"], 404) << path;
  }
}

TEST_F(HttpApiTest, FailingDatabaseAnswers500AndTheServiceGoesOn) {
  // Created before the switch below makes the storage fail.
  auto uid = NewIdentity("db-1").uid;
  *failing = true;
  // The three requests are sent while the list is being built, before the loop body checks the
  // first reply.
  for (const auto& reply :
       {Get("/game-api/api/rank/score/" + uid + "/30"), Get("/game-api/api/rank/pk/" + uid + "/30"),
        Post("/game-api/api/user/rename", Form(uid, "名字"))}) {
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.body.starts_with(R"({"code":500,"msg":")")) << reply.body;
  }
  Reply share = Post("/share/shareResult", "userid=123456&timestamp=&token=&sharetype=23");
  EXPECT_EQ(share.status, 500);
  EXPECT_EQ(share.Json().size(), 2u);  // the game's error shape
  // The health check still answers 200 while the storage is failing.
  EXPECT_EQ(Get("/game-api/health").status, 200);

  *failing = false;
  EXPECT_EQ(Get("/game-api/api/rank/score/" + uid + "/30").status, 200);
  // The same rename succeeds once the storage works, so the failed attempt did not count as the
  // player's one rename.
  EXPECT_EQ(Post("/game-api/api/user/rename", Form(uid, "名字")).status, 200);
}

class HttpBusyStorageTest : public HttpServiceTest {
 protected:
  // Room for a single queued job lets the test fill the queue with one waiting job besides the
  // running one.
  void SetUp() override {
    StorageLimits limits;
    limits.maxQueuedJobs = 1;
    StartService(HttpConfig{}, limits);
  }
};

TEST_F(HttpBusyStorageTest, AFullStorageQueueAnswers500AndTheNextRequestIsServed) {
  // Has to come before the worker is blocked, while storage jobs can still run.
  auto uid = NewIdentity("busy-1").uid;
  // The worker held in one job, a second waiting: the lane is full.
  std::promise<void> entered, release;
  // Both jobs wait for the same release, so each gets a copy of a shared_future; a plain future
  // could be waited on through one owner only.
  std::shared_future<void> held = release.get_future().share();
  storage->Submit(
      [&entered, held](Storage&) {
        entered.set_value();
        held.wait();
      },
      io.get_executor(), [](bool) {});
  // Makes sure the first job has left the queue and is running. Without this wait it could still
  // occupy the only queue place when the second job is submitted.
  entered.get_future().wait();
  std::promise<bool> waited;
  storage->Submit([held](Storage&) { held.wait(); }, io.get_executor(),
                  [&waited](bool ran) { waited.set_value(ran); });
  // Both jobs are still held here, so the replies must come without waiting for the storage; a
  // request that waited would get no answer before the release further down.
  for (const auto& reply :
       {Get("/game-api/api/rank/score/" + uid + "/30"), Get("/game-api/api/rank/pk/" + uid + "/30"),
        Post("/game-api/api/user/rename", Form(uid, "名字"))}) {
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.body.starts_with(R"({"code":500,"msg":")")) << reply.body;
  }
  release.set_value();
  // True means the second job was accepted and ran. Waiting for it also lets the backlog clear
  // before the next requests.
  EXPECT_TRUE(waited.get_future().get());
  // A refused ranking batch leaves nothing behind that later requests would wait on.
  EXPECT_EQ(Get("/game-api/api/rank/score/" + uid + "/30").status, 200);
  EXPECT_EQ(Get("/game-api/api/rank/pk/" + uid + "/30").status, 200);
}

}  // namespace
}  // namespace qv::server::testing
