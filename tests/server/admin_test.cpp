// quivra-server admin against a running server on SQLite: a ban reaches the
// running server within seconds, every command works beside it, and a backup
// taken while players write holds every write they were told was stored.

#include <atomic>
#include <thread>

#include "server/log.h"
#include "tests/server/http_test_support.h"
#include "tests/server/ops_support.h"
#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using WebClient = qv::server::testing::Client;

class AdminTest : public TcpServerTest {
 protected:
  void SetUp() override { StartServer({{"roundSeconds", 30}, {"banCheckMs", 200}}); }

  CommandResult Admin(const std::string& args) {
    return RunCommand(std::string(QV_BINARY_DIR "/quivra-server admin --db sqlite:") +
                      server->dbPath() + " " + args);
  }

  static std::string Quote(const std::string& text) { return "'" + text + "'"; }
  static std::string Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
      if (std::isalnum(c)) {
        out += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  }

  /// The nicknames a ranking lists.
  std::vector<std::string> Ranked(const std::string& kind) {
    auto body = WebClient(server->httpPort()).Get("/game-api/api/rank/" + kind + "/0/30").Json();
    std::vector<std::string> out;
    for (const auto& e : body["data"]["rankList"]) out.push_back(e["nickname"].get<std::string>());
    return out;
  }

  void PostBest(LineClient& c, std::int64_t score) {
    c.Send(pr::BestScoreRequest{c.Uid(), score});
    auto reply = c.ReadUntil(pr::MsgId::BestScore);
    ASSERT_TRUE(reply);
    ASSERT_EQ(pr::ParseBestScoreReply(*reply)->state, 0);
  }

  /// A duel a wins, counted.
  void Win(std::unique_ptr<LineClient>& a, std::unique_ptr<LineClient>& b) {
    Duel duel = MatchTwo(std::move(a), std::move(b));
    ASSERT_TRUE(duel.Ready());
    ASSERT_TRUE(duel.Shoot(*duel.a));  // a win counts only with a shot
    duel.a->Send(pr::PkEndRequest{duel.a->Uid(), pr::kPkWon});
    ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
    duel.b->Send(pr::PkEndRequest{duel.b->Uid(), pr::kPkLost});
    ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::PkEnd));
    a = std::move(duel.a);
    b = std::move(duel.b);
  }

  /// Waits for a condition the server reaches on its own time.
  template <class Fn>
  bool Eventually(Fn fn) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fn()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
};

TEST_F(AdminTest, ABanRefusesLoginsEndsTheRunningDuelAndLeavesBothRankingsUntilUnbanned) {
  auto cheat = LoggedIn(), other = LoggedIn();
  std::string cheatUid = cheat->Uid(), name = cheat->self.nickname;
  PostBest(*cheat, 900);
  Win(cheat, other);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Eventually([&] { return Ranked("pk").size() == 2; }));
  EXPECT_EQ(Ranked("score"), std::vector<std::string>{name});

  // A duel of its own is running when the ban lands.
  Duel duel = MatchTwo(std::move(cheat), LoggedIn());
  ASSERT_TRUE(duel.Ready());
  auto ban = Admin("ban " + Quote(name) + " --reason 'aim bot'");
  ASSERT_EQ(ban.status, 0) << ban.output;
  EXPECT_NE(ban.output.find("banned " + name), std::string::npos) << ban.output;
  EXPECT_TRUE(duel.b->ReadUntil(pr::MsgId::BattleEnd));  // the opponent is told it is over
  EXPECT_TRUE(duel.a->WaitClosed());
  EXPECT_TRUE(Ranked("score").empty());
  EXPECT_EQ(Ranked("pk"), std::vector<std::string>{other->self.nickname});

  // Logins are refused, and no fresh identity is handed out instead.
  auto again = Client();
  again->Send(pr::LoginRequest{cheatUid});
  EXPECT_FALSE(again->ReadUntil(pr::MsgId::Login, 3s));
  EXPECT_TRUE(again->WaitClosed());
  auto shown = Admin("show " + UidTag(cheatUid));
  ASSERT_EQ(shown.status, 0) << shown.output;
  auto figures = nlohmann::json::parse(shown.output);
  EXPECT_EQ(figures["banned"], true);
  EXPECT_EQ(figures["banReason"], "aim bot");
  EXPECT_EQ(figures["bestScore"], 900);
  EXPECT_EQ(figures["pkVictory"], 1);

  auto unban = Admin("unban " + UidTag(cheatUid));
  ASSERT_EQ(unban.status, 0) << unban.output;
  EXPECT_EQ(LoggedIn(cheatUid)->Uid(), cheatUid);
  EXPECT_EQ(Ranked("score"), std::vector<std::string>{name});
  EXPECT_EQ(Ranked("pk").size(), 2u);
}

TEST_F(AdminTest, EveryCommandBesideARunningServer) {
  auto a = LoggedIn(), b = LoggedIn();
  PostBest(*a, 700);
  PostBest(*b, 300);
  Win(a, b);
  ASSERT_FALSE(HasFatalFailure());

  auto renamed = Admin("rename " + Quote(a->self.nickname) + " 神射手");
  ASSERT_EQ(renamed.status, 0) << renamed.output;
  EXPECT_EQ(LoggedIn(a->Uid())->self.nickname, "神射手");
  // The player's own one rename is still there.
  auto own = WebClient(server->httpPort())
                 .Post("/game-api/api/user/rename",
                       "clientId=" + Escape(a->Uid()) + "&nickname=" + Escape("弓神"));
  EXPECT_EQ(own.Json()["code"], 200) << own.body;

  auto reset = Admin("reset-scores " + Quote(b->self.nickname));
  ASSERT_EQ(reset.status, 0) << reset.output;
  EXPECT_EQ(Ranked("score"), std::vector<std::string>{"弓神"});
  EXPECT_EQ(Ranked("pk"), std::vector<std::string>{"弓神"});

  auto stats = Admin("stats");
  ASSERT_EQ(stats.status, 0) << stats.output;
  auto s = nlohmann::json::parse(stats.output);
  EXPECT_EQ(s["identities"], 2);
  EXPECT_EQ(s["duels"], 1);
  EXPECT_EQ(s["withScore"], 1);
  EXPECT_EQ(s["topScore"], 700);

  // JSON lines of every identity, with nothing a player could log in with.
  auto exported = Admin("export");
  ASSERT_EQ(exported.status, 0) << exported.output;
  EXPECT_EQ(exported.output.find(a->Uid()), std::string::npos);
  EXPECT_EQ(exported.output.find(b->Uid()), std::string::npos);
  std::istringstream lines(exported.output);
  std::vector<nlohmann::json> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["nickname"], "弓神");
  EXPECT_EQ(rows[0]["bestScore"], 700);
  EXPECT_EQ(rows[0]["pkVictory"], 1);
  EXPECT_EQ(rows[1]["bestScore"], nullptr);
  EXPECT_EQ(rows[0]["tag"], UidTag(a->Uid()));

  struct Refusal {
    std::string args;
    int status;
    const char* says;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {"show nobody", 1, "no identity is named nobody"},
           {"rename 弓神 " + Quote(b->self.nickname), 1, "taken"},
           {"rename 弓神 ''", 1, "refused"},
           {"ban", 2, "usage"},
           {"frobnicate", 2, "unknown command"},
           {"backup " + server->dbPath(), 2, "exists already"},
       }) {
    auto result = Admin(r.args);
    EXPECT_EQ(result.status, r.status) << r.args << "\n" << result.output;
    EXPECT_NE(result.output.find(r.says), std::string::npos) << r.args << "\n" << result.output;
  }
  auto missing = RunCommand(QV_BINARY_DIR "/quivra-server admin --db sqlite:" + configDir + "/typo.db stats");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("no database at"), std::string::npos) << missing.output;
  EXPECT_FALSE(std::filesystem::exists(configDir + "/typo.db"));
  auto pg = RunCommand(QV_BINARY_DIR
                       "/quivra-server admin --db postgresql://nobody@127.0.0.1:1/x backup /tmp/x");
  EXPECT_EQ(pg.status, 2);
  EXPECT_NE(pg.output.find("pg_dump"), std::string::npos) << pg.output;
}

TEST_F(AdminTest, ABackupUnderWriteLoadHoldsEveryAcknowledgedWrite) {
  // Players post as fast as the server answers.
  StartServer({{"scorePostBurst", 100000}, {"scorePostsPerSecond", 100000}});
  constexpr int kWriters = 4;
  std::vector<std::unique_ptr<LineClient>> writers;
  for (int i = 0; i < kWriters; ++i) writers.push_back(LoggedIn());
  std::atomic<bool> stop{false};
  std::vector<std::atomic<std::int64_t>> acked(kWriters);
  std::vector<std::thread> threads;
  struct Join {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Join() {
      stop = true;
      for (auto& t : threads)
        if (t.joinable()) t.join();
    }
  } join{stop, threads};
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      for (std::int64_t score = 1; !stop; ++score) {
        writers[i]->Send(pr::BestScoreRequest{writers[i]->Uid(), score});
        auto reply = writers[i]->ReadUntil(pr::MsgId::BestScore);
        if (!reply) return;
        if (pr::ParseBestScoreReply(*reply)->state == 0) acked[i] = score;
      }
    });
  }
  ASSERT_TRUE(Eventually([&] {
    for (auto& a : acked)
      if (a < 20) return false;
    return true;
  }));
  std::vector<std::int64_t> before;
  for (auto& a : acked) before.push_back(a);
  std::string copy = configDir + "/backup.db";
  auto backup = Admin("backup " + copy);
  stop = true;
  for (auto& t : threads) t.join();
  ASSERT_EQ(backup.status, 0) << backup.output;

  auto restored = OpenStorage("sqlite:" + copy);
  for (int i = 0; i < kWriters; ++i) {
    auto entry = restored->ScoreRankOf(writers[i]->Uid());
    ASSERT_TRUE(entry) << i;
    EXPECT_GE(entry->score, before[i]) << i;
  }
}

}  // namespace
}  // namespace qv::server::test
