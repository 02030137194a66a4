// Identities, logins and what a connection may send before and after login.

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/server/tcp_test_support.h"

namespace qv::server::test {
namespace {

using IdentityTest = TcpServerTest;

// Each test talks to a real server process over loopback TCP, started by the fixture before the
// test body runs. Since a dropped message gives no reply, the tests follow it with a probe that
// must be answered and check that the probe's reply is the next line read. What reached the
// database is checked last, through StopAndOpenStorage, because that call stops the server and no
// client can be used after it.
TEST_F(IdentityTest, RequestIdHandsOutUnguessableIdentitiesThatLogIn) {
  std::set<std::string> uids, nicknames;
  for (int i = 0; i < 5; ++i) {
    auto c = Client();
    c->Send(pr::IdRequest{});
    auto reply = c->ReadUntil(pr::MsgId::RequestId);
    ASSERT_TRUE(reply);
    std::string uid = pr::ParseIdReply(*reply)->uid;
    // 128 random bits as URL-safe text.
    EXPECT_EQ(uid.size(), 22u);
    // The alphabet carries 6 bits a character, so 128 bits need 22 characters: 21 would hold only
    // 126.
    EXPECT_EQ(uid.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    uids.insert(uid);
    auto login = c->Login(uid);
    EXPECT_EQ(login.uid, uid);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(login.nickname.rfind("弓手", 0), 0u) << login.nickname;
    nicknames.insert(login.nickname);
  }
  EXPECT_EQ(uids.size(), 5u);
  EXPECT_EQ(nicknames.size(), 5u);

  // The UID is a credential: the log shows a short tag, never the UID itself.
  std::string log = server->LogText();
  for (const auto& uid : uids) EXPECT_EQ(log.find(uid), std::string::npos);
}

TEST_F(IdentityTest, KnownIdentityLogsInAgainAndAnUnknownOneGetsAFreshIdentity) {
  auto first = LoggedIn();
  pr::LoginReply known = first->self;

  // The first connection is still open here, so one identity may be logged in twice at once.
  auto again = Client();
  auto login = again->Login(known.uid);
  EXPECT_EQ(login.uid, known.uid);
  EXPECT_EQ(login.nickname, known.nickname);

  for (const std::string& forged : {std::string("not-a-real-id"), std::string(100, 'x'), std::string()}) {
    auto c = Client();
    // Sent directly because Login() treats an empty uid as a wish for a new identity and would
    // send an IdRequest first.
    c->Send(pr::LoginRequest{forged});
    auto reply = c->ReadUntil(pr::MsgId::Login);
    ASSERT_TRUE(reply);
    auto fresh = pr::ParseLoginReply(*reply);
    EXPECT_EQ(fresh->uid.size(), 22u);
    EXPECT_NE(fresh->uid, known.uid);
    EXPECT_NE(fresh->nickname, known.nickname);
    // The fresh identity is a real one: it logs in as itself.
    auto next = Client();
    EXPECT_EQ(next->Login(fresh->uid).nickname, fresh->nickname);
  }
}

TEST_F(IdentityTest, BeforeLoginOnlyIdAndLoginAreAnswered) {
  auto c = Client();
  c->Send(pr::BattleRequest{"x", 1, 1, -10, 0, 10, 0});
  c->Send(pr::BestScoreRequest{"x", 5});
  c->Send(pr::BattleEndRequest{"x", 1, 0});
  c->Send(pr::PkEndRequest{"x", 1});
  // Answers come in order, so the first reply being the id shows the rest were dropped.
  c->Send(pr::IdRequest{});
  // Read takes whatever comes next; ReadUntil would skip an unwanted earlier answer and hide it.
  auto reply = c->Read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(pr::MsgIdOf(*reply), pr::MsgId::RequestId);
}

TEST_F(IdentityTest, AfterLoginAMessageWithAnotherUidIsDropped) {
  auto mine = LoggedIn();
  auto other = LoggedIn();
  mine->Send(pr::BestScoreRequest{other->Uid(), 100});
  mine->Send(pr::BattleEndRequest{other->Uid(), 0, 0});
  mine->Send(Json{{"msgId", 8}});  // no UID at all
  mine->Send(pr::LoginRequest{other->Uid()});
  mine->Send(pr::BattleEndRequest{mine->Uid(), 0, 0});
  auto reply = mine->Read();
  ASSERT_TRUE(reply);
  // An answer to the foreign score or login would have come first, with msgId 9 or 2.
  EXPECT_EQ(pr::Encode(*reply), R"({"msgId":8})");

  auto storage = StopAndOpenStorage();
  EXPECT_FALSE(storage->ScoreRankOf(other->Uid()));
}

TEST_F(IdentityTest, AConnectionThatDoesNotLogInIsClosedAndOneThatDoesStaysOpen) {
  auto idle = Client();
  auto active = LoggedIn();
  // The test configuration sets the login time-out to 1500 ms; 10 s is only the upper bound of the
  // wait.
  EXPECT_TRUE(idle->WaitClosed(10s));
  // Well past the login time-out the logged-in connection still answers.
  active->Send(pr::BattleEndRequest{active->Uid(), 0, 0});
  EXPECT_TRUE(active->ReadUntil(pr::MsgId::BattleEnd));
}

TEST_F(IdentityTest, BestScoreKeepsTheMaximumAndIsAcknowledgedOnceStored) {
  auto c = LoggedIn();
  // After 40 and 90 come a lower, an equal and another lower score; each is still acknowledged
  // with state 0.
  for (std::int64_t score : {40, 90, 15, 90, 60}) {
    c->Send(pr::BestScoreRequest{c->Uid(), score});
    auto reply = c->ReadUntil(pr::MsgId::BestScore);
    ASSERT_TRUE(reply);
    EXPECT_EQ(pr::Encode(*reply), R"({"msgId":9,"state":0})");
  }
  // Out of range: dropped, no acknowledgement (the probe's answer comes first).
  c->Send(pr::BestScoreRequest{c->Uid(), -1});
  c->Send(pr::BestScoreRequest{c->Uid(), 99999999999});
  c->Send(pr::BattleEndRequest{c->Uid(), 0, 0});
  EXPECT_EQ(pr::MsgIdOf(*c->Read()), pr::MsgId::BattleEnd);

  auto storage = StopAndOpenStorage();
  auto entry = storage->ScoreRankOf(c->Uid());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->score, 90);
}

TEST_F(IdentityTest, NewIdentitiesAndConnectionsAreCappedPerAddress) {
  // Replaces the server from SetUp, so both counts start from nothing.
  StartServer({{"newIdentitiesPerMinute", 3}, {"maxConnectionsPerAddress", 5}});
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(LoggedIn());
  auto fourth = Client();
  fourth->Send(pr::IdRequest{});
  // Waiting for the close also frees the slot: three connections remain, and the known login below
  // makes four.
  EXPECT_TRUE(fourth->WaitClosed());
  // A known identity still logs in.
  auto known = Client();
  EXPECT_EQ(known->Login(clients[0]->Uid()).uid, clients[0]->Uid());
  clients.push_back(std::move(known));
  // Four open now; the fifth is allowed, the sixth is not.
  auto fifth = Client();
  auto sixth = Client();
  EXPECT_TRUE(sixth->WaitClosed());
  // Logging in after the sixth was closed shows that the fifth kept its place.
  EXPECT_EQ(fifth->Login(clients[1]->Uid()).uid, clients[1]->Uid());
}

// Idle logins must not hold descriptors for good: a logged-in client silent past
// the idle time-out is closed, one that keeps talking stays.
TEST_F(IdentityTest, ALoggedInClientSilentPastTheIdleTimeOutIsClosed) {
  StartServer({{"idleTimeoutMs", 800}});
  auto quiet = LoggedIn();
  auto talking = LoggedIn();
  auto talk = [&] {
    talking->Send(pr::BattleEndRequest{talking->Uid(), 0, 0});
    return talking->ReadUntil(pr::MsgId::BattleEnd).has_value();
  };
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!quiet->WaitClosed(200ms)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the silent login is still open";
    ASSERT_TRUE(talk());
  }
  // Past the talking client's own first idle check too.
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(talk()) << "closed although it kept talking";
  }
  EXPECT_NE(server->LogText().find("idle too long"), std::string::npos);
}

// Started with few descriptors, the server raises its soft limit to the hard one and
// shrinks its connection limits to fit: a full game service refuses more at once, and
// the web side still answers (accept used to run out of descriptors for both).
TEST_F(IdentityTest, ConnectionLimitsFitTheDescriptorLimit) {
  StartServer({{"maxConnectionsPerAddress", 100000}, {"loginTimeoutMs", 60000}}, {}, {64, 256});
  std::ifstream limits("/proc/" + std::to_string(server->pid()) + "/limits");
  std::string line;
  bool raised = false;
  while (std::getline(limits, line))
    if (line.starts_with("Max open files")) raised = line.find(" 256 ") != std::string::npos &&
                                                    line.find(" 64 ") == std::string::npos;
  EXPECT_TRUE(raised) << line;

  auto first = LoggedIn();
  std::vector<std::unique_ptr<LineClient>> crowd;
  for (int i = 0; i < 250; ++i) crowd.push_back(Client());
  EXPECT_TRUE(crowd.back()->WaitClosed(5s)) << "past the fitted limit: refused";
  EXPECT_NE(server->LogText().find("descriptors may be open"), std::string::npos);

  // The web side has its share left.
  LineClient web(server->httpPort());
  ASSERT_TRUE(web.SendRaw("GET /game-api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::string reply = web.ReadAll(10s);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
  first->Send(pr::BattleEndRequest{first->Uid(), 0, 0});
  EXPECT_TRUE(first->ReadUntil(pr::MsgId::BattleEnd));
}

// A mistyped database path must not quietly hand every player a new identity.
TEST_F(IdentityTest, ANewDatabaseIsMadeOnlyInAFolderThatExistsAndIsFlagged) {
  std::string dir = configDir + "/data";
  StartServer({}, dir);
  auto flagged = [&] {
    std::istringstream log(server->LogText());
    int n = 0;
    for (std::string line; std::getline(log, line);)
      n += line.find("new, empty database") != std::string::npos && line.find(server->dbPath()) != std::string::npos;
    return n;
  };
  EXPECT_EQ(flagged(), 1) << server->LogText();
  ASSERT_TRUE(server->Stop());
  StartServer({}, dir);
  EXPECT_EQ(flagged(), 1) << "a restart on the same file is no news";
  ASSERT_TRUE(server->Stop());

  qv::testing::ServerProcess::Options options;
  options.binary = QV_BINARY_DIR "/quivra-server";
  options.dataDir = dir;
  options.extraArgs = {"--db", "sqlite:" + dir + "/typo/quivra.db"};
  qv::testing::ServerProcess typo(options);
  EXPECT_FALSE(typo.Started());
  EXPECT_FALSE(std::filesystem::exists(dir + "/typo"));
  EXPECT_NE(typo.LogText().find(dir + "/typo"), std::string::npos) << typo.LogText();
}

// Logins that arrive together with invented UIDs each take their token before
// storage is asked: the cap holds however many are in flight at once.
TEST_F(IdentityTest, ConcurrentLoginsWithInventedUidsKeepToTheNewIdentityCap) {
  constexpr int kCap = 5, kLogins = 60;
  StartServer({{"newIdentitiesPerMinute", kCap}, {"maxConnectionsPerAddress", kLogins + 10}});
  auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < kLogins; ++i) clients.push_back(Client());
  for (int i = 0; i < kLogins; ++i) clients[i]->Send(pr::LoginRequest{"invented-" + std::to_string(i)});
  int created = 0;
  for (auto& c : clients) {
    auto reply = c->ReadUntil(pr::MsgId::Login);
    if (reply) {
      ++created;
    } else {
      EXPECT_TRUE(c->WaitClosed()) << "refused logins are closed";
    }
  }
  double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60;
  EXPECT_GE(created, kCap);
  EXPECT_LE(created, kCap + static_cast<int>(minutes * kCap)) << "the bucket refills at its rate only";
}

TEST_F(IdentityTest, KnownIdentitiesLoggingInTogetherLeaveTheNewIdentityCapUntouched) {
  StartServer({{"newIdentitiesPerMinute", 2}, {"maxConnectionsPerAddress", 50}});
  std::string known = LoggedIn()->Uid();
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < 20; ++i) clients.push_back(Client());
  for (auto& c : clients) c->Send(pr::LoginRequest{known});
  for (auto& c : clients) EXPECT_EQ(pr::ParseLoginReply(*c->ReadUntil(pr::MsgId::Login))->uid, known);
  // One token of the two is left for a newcomer.
  EXPECT_FALSE(LoggedIn()->Uid().empty());
}

// The endless best is bounded by the play time since the connection logged in:
// one kill's worth at once, one more per fastest kill; a best already on record
// may always come again.
TEST_F(IdentityTest, BestScoresAboveWhatThePlayTimeCanEarnAreRefused) {
  StartServer({{"endlessMaxScorePerKill", 3}, {"endlessMinKillMs", 300}});
  auto post = [](LineClient& c, std::int64_t score) {
    c.Send(pr::BestScoreRequest{c.Uid(), score});
    auto reply = c.ReadUntil(pr::MsgId::BestScore);
    return reply ? pr::ParseBestScoreReply(*reply)->state : -1;
  };
  auto c = LoggedIn();
  EXPECT_EQ(post(*c, 3), 0);
  EXPECT_EQ(post(*c, 1000), 1);
  // Play time lets 6 through once a kill's interval has passed.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  int state = 1;
  while (std::chrono::steady_clock::now() < deadline && (state = post(*c, 6)) != 0)
    std::this_thread::sleep_for(50ms);  // polling, well below the flood limit
  EXPECT_EQ(state, 0);
  EXPECT_NE(server->LogText().find("refused best score 1000"), std::string::npos);

  // A new run (a fresh login) may post the best on record, not beyond it.
  auto again = LoggedIn(c->Uid());
  EXPECT_EQ(post(*again, 6), 0);
  EXPECT_EQ(post(*again, 7), 1);
  auto storage = StopAndOpenStorage();
  EXPECT_EQ(storage->ScoreRankOf(c->Uid())->score, 6);
}

TEST_F(IdentityTest, RestartKeepsEveryIdentityRecordAndBestScore) {
  std::string dir = configDir + "/data";
  StartServer({}, dir);
  pr::LoginReply a, b;
  {
    auto ca = LoggedIn();
    auto cb = LoggedIn();
    a = ca->self;
    b = cb->self;
    ca->Send(pr::BestScoreRequest{a.uid, 321});
    ASSERT_TRUE(ca->ReadUntil(pr::MsgId::BestScore));
    Duel duel = MatchTwo(std::move(ca), std::move(cb));
    ASSERT_TRUE(duel.Ready());
    ASSERT_TRUE(duel.Shoot(*duel.a));
    ASSERT_TRUE(duel.Report(pr::kPkWon, pr::kPkLost));
  }
  ASSERT_TRUE(server->Stop());
  StartServer({}, dir);
  auto again = Client();
  auto login = again->Login(a.uid);
  EXPECT_EQ(login.uid, a.uid);
  EXPECT_EQ(login.nickname, a.nickname);
  auto storage = StopAndOpenStorage();
  EXPECT_EQ(storage->ScoreRankOf(a.uid)->score, 321);
  auto pk = storage->PkRankOf(a.uid);
  ASSERT_TRUE(pk);
  EXPECT_EQ(pk->pkVictory, 1);
  EXPECT_EQ(storage->PkRankOf(b.uid)->pkDefeat, 1);
  EXPECT_EQ(storage->FindIdentity(b.uid)->nickname, b.nickname);
}

}  // namespace
}  // namespace qv::server::test
