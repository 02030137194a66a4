// One suite for both storage backends. The PostgreSQL cases need a server
// (libpq's PG* variables, as pg_virtualenv sets them); without one they skip,
// except under CI=true, where a missing PostgreSQL is a failure.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "server/log.h"
#include "server/storage/nickname.h"
#include "server/storage/postgres_storage.h"
#include "server/storage/rank_tree.h"
#include "server/storage/sqlite_storage.h"
#include "server/storage/storage.h"
#include "server/storage/uid_hash.h"

namespace qv::server {
namespace {

enum class Backend { Sqlite, Postgres };

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

class StorageTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    std::string name = "qv_storage_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    if (GetParam() == Backend::Sqlite) {
      dir = std::filesystem::temp_directory_path() / name;
      std::filesystem::create_directories(dir);
      spec = "sqlite:" + (dir / "quivra.db").string();
    } else {
      if (!EnvSet("PGHOST") && !EnvSet("PGDATABASE") && !EnvSet("PGPORT")) {
        if (std::getenv("CI") && std::string(std::getenv("CI")) == "true") {
          FAIL() << "CI=true but no PostgreSQL (PGHOST/PGDATABASE/PGPORT unset)";
        }
        GTEST_SKIP() << "no PostgreSQL: run under pg_virtualenv";
      }
      schema = name;
      PgExec("CREATE SCHEMA " + schema);
      spec = "postgresql:///?options=-csearch_path%3D" + schema;
    }
    storage = OpenStorage(spec);
  }

  void TearDown() override {
    storage.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
    if (!schema.empty()) PgExec("DROP SCHEMA " + schema + " CASCADE");
    if (twinOpened && !schema.empty()) PgExec("DROP SCHEMA " + schema + "_twin CASCADE");
  }

  /// A second, empty database of the same backend.
  std::unique_ptr<Storage> OpenTwin() {
    twinOpened = true;
    if (GetParam() == Backend::Sqlite) return OpenStorage("sqlite:" + (dir / "twin.db").string());
    PgExec("CREATE SCHEMA " + schema + "_twin");
    return OpenStorage("postgresql:///?options=-csearch_path%3D" + schema + "_twin");
  }

  // Test-only SQL on a connection of its own; the names are the test's own.
  static void PgExec(const std::string& sql) {
    PGconn* conn = PQconnectdb("postgresql://");
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PGresult* r = PQexec(conn, ("SET client_min_messages TO warning; " + sql).c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
  }

  void ExecRaw(const std::string& sql) {
    if (GetParam() == Backend::Postgres) {
      PgExec("SET search_path TO " + schema + "; " + sql);
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(spec.substr(7).c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  std::string NewUid() { return "uid-" + std::to_string(++uids); }

  std::string spec;
  std::unique_ptr<Storage> storage;
  std::filesystem::path dir;
  std::string schema;
  bool twinOpened = false;
  int uids = 0;
};

TEST_P(StorageTest, NewIdentitiesGetDistinctDefaultNicknames) {
  std::set<std::string> names;
  std::vector<std::string> uids;
  for (int i = 0; i < 40; ++i) {
    uids.push_back(NewUid());
    Identity id = storage->CreateIdentity(uids.back());
    EXPECT_EQ(id.uid, uids.back());
    EXPECT_TRUE(id.nickname.starts_with("弓手")) << id.nickname;
    EXPECT_FALSE(id.renamed);
    names.insert(id.nickname);
  }
  EXPECT_EQ(names.size(), 40u);
  auto found = storage->FindIdentity(uids[7]);
  ASSERT_TRUE(found);
  EXPECT_TRUE(names.contains(found->nickname));
  EXPECT_FALSE(storage->FindIdentity("no-such-uid"));
  EXPECT_THROW(storage->CreateIdentity(uids[0]), StorageError);
}

TEST_P(StorageTest, DefaultNicknamesSkipNamesAPlayerTookByRenaming) {
  Identity a = storage->CreateIdentity(NewUid());
  Identity b = storage->CreateIdentity(NewUid());
  // The counter runs in order, so the next default name is predictable here.
  std::string next = DefaultNickname(std::stoll(b.nickname.substr(std::string("弓手").size())) + 1);
  ASSERT_EQ(storage->Rename(a.uid, next), RenameResult::Ok);
  Identity c = storage->CreateIdentity(NewUid());
  EXPECT_NE(c.nickname, next);
  EXPECT_NE(c.nickname, b.nickname);
  EXPECT_TRUE(c.nickname.starts_with("弓手"));
  // Nor one a name that reads alike holds: the next number in full-width digits.
  std::int64_t number = std::stoll(c.nickname.substr(std::string("弓手").size())) + 1;
  std::string wide = "弓手";
  for (char digit : std::to_string(number)) wide += "\xEF\xBC" + std::string(1, char(0x90 + (digit - '0')));
  ASSERT_EQ(storage->Rename(b.uid, wide), RenameResult::Ok);
  EXPECT_NE(storage->CreateIdentity(NewUid()).nickname, DefaultNickname(number));
}

// Uniqueness holds for what a player reads: case, width, compatibility forms and
// confusable letters all meet on the skeleton; the name is stored as sent.
TEST_P(StorageTest, LookalikeNicknamesAreTaken) {
  Identity a = storage->CreateIdentity(NewUid());
  ASSERT_EQ(storage->Rename(a.uid, "Robin"), RenameResult::Ok);
  const char* lookalikes[] = {
      "ROBIN",
      "\xEF\xBC\xB2obin",          // full-width Ｒ
      "R\xD0\xBE" "bin",            // Cyrillic о
      "R0bin",                        // zero for o
      "\xE1\xB4\xBF" "obin",       // modifier letter ᴿ
      "\xE2\x93\x87" "obin",       // circled Ⓡ
  };
  for (const char* name : lookalikes) {
    Identity other = storage->CreateIdentity(NewUid());
    EXPECT_EQ(storage->Rename(other.uid, name), RenameResult::NicknameTaken) << name;
    EXPECT_FALSE(storage->FindIdentity(other.uid)->renamed);
  }
  // A default name is held the same way.
  Identity b = storage->CreateIdentity(NewUid());
  Identity c = storage->CreateIdentity(NewUid());
  std::string digits = b.nickname.substr(std::string("弓手").size());
  std::string wide = "弓手";
  for (char digit : digits) wide += "\xEF\xBC" + std::string(1, char(0x90 + (digit - '0')));
  EXPECT_EQ(storage->Rename(c.uid, wide), RenameResult::NicknameTaken) << wide;
  // Stored exactly as sent.
  EXPECT_EQ(storage->Rename(c.uid, "Ｍａｒｉａｎ"), RenameResult::Ok);
  EXPECT_EQ(storage->FindIdentity(c.uid)->nickname, "Ｍａｒｉａｎ");
}

// The skeleton came with a migration: identities from before it get theirs, the
// earlier of two names that read alike keeps the protection, and both keep their names.
TEST_P(StorageTest, MigratingGivesOlderNicknamesTheirSkeletons) {
  Identity a = storage->CreateIdentity(NewUid());
  Identity b = storage->CreateIdentity(NewUid());
  Identity c = storage->CreateIdentity(NewUid());
  ASSERT_EQ(storage->Rename(a.uid, "Robin"), RenameResult::Ok);
  storage.reset();
  // Back to the schema before the skeleton (and the bans after it), with b holding a
  // lookalike as it could then.
  ExecRaw(
      "DROP TABLE bans; DROP INDEX duels_by_pair; DROP INDEX identities_by_skeleton;"
      " ALTER TABLE identities DROP COLUMN nickname_skeleton;"
      " DELETE FROM schema_version WHERE version >= 2;"
      " UPDATE identities SET nickname = 'R\xD0\xBE" "bin', nickname_key = 'r\xD0\xBE" "bin' WHERE nickname = '" +
      b.nickname + "'");
  storage = OpenStorage(spec);
  EXPECT_EQ(storage->FindIdentity(a.uid)->nickname, "Robin");
  EXPECT_EQ(storage->FindIdentity(b.uid)->nickname, "R\xD0\xBE" "bin");
  EXPECT_EQ(storage->Rename(c.uid, "R0bin"), RenameResult::NicknameTaken);
  EXPECT_EQ(storage->Rename(c.uid, c.nickname + "\xEF\xBC\x90"), RenameResult::Ok);
}

TEST_P(StorageTest, RenameOutcomes) {
  Identity a = storage->CreateIdentity(NewUid());
  Identity b = storage->CreateIdentity(NewUid());
  Identity c = storage->CreateIdentity(NewUid());
  Identity d = storage->CreateIdentity(NewUid());

  EXPECT_EQ(storage->Rename("no-such-uid", "Robin"), RenameResult::UnknownIdentity);
  EXPECT_EQ(storage->Rename(a.uid, "Robin"), RenameResult::Ok);
  auto found = storage->FindIdentity(a.uid);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->nickname, "Robin");
  EXPECT_TRUE(found->renamed);

  struct Case {
    std::string nickname;
    RenameResult expected;
  };
  // b tries each in turn; the first Ok uses its one rename.
  for (const Case& k : std::vector<Case>{
           {"ROBIN", RenameResult::NicknameTaken},
           {"rOBIn", RenameResult::NicknameTaken},
           {"Robin", RenameResult::NicknameTaken},
           {" 罗宾 Ｈｏｏｄ ", RenameResult::Ok},  // kept exactly, spaces included
       }) {
    EXPECT_EQ(storage->Rename(b.uid, k.nickname), k.expected) << k.nickname;
  }
  EXPECT_EQ(storage->FindIdentity(b.uid)->nickname, " 罗宾 Ｈｏｏｄ ");
  // Full-width letters fold like ASCII ones; spaces count.
  EXPECT_EQ(storage->Rename(c.uid, " 罗宾 ＨＯＯＤ "), RenameResult::NicknameTaken);
  EXPECT_EQ(storage->Rename(c.uid, "罗宾 Ｈｏｏｄ"), RenameResult::Ok);
  // One rename only, even to a free name.
  EXPECT_EQ(storage->Rename(a.uid, "Marian"), RenameResult::AlreadyRenamed);
  EXPECT_EQ(storage->Rename(a.uid, "ROBIN"), RenameResult::AlreadyRenamed);
  // A renamed player's default name is free again; a player may change only
  // the case of its own name.
  EXPECT_EQ(storage->Rename(d.uid, a.nickname), RenameResult::Ok);
  Identity e = storage->CreateIdentity(NewUid());
  std::string upper = "Ｅ" + e.nickname;
  ASSERT_EQ(storage->Rename(e.uid, upper), RenameResult::Ok);
  EXPECT_EQ(storage->FindIdentity(e.uid)->nickname, upper);
}

TEST_P(StorageTest, TwoConnectionsRacingForOneNicknameHaveOneWinner) {
  auto other = OpenStorage(spec);
  constexpr int kRounds = 15;
  std::vector<std::string> left, right;
  for (int i = 0; i < kRounds; ++i) {
    left.push_back(storage->CreateIdentity(NewUid()).uid);
    right.push_back(other->CreateIdentity(NewUid()).uid);
  }
  std::vector<RenameResult> leftResults(kRounds), rightResults(kRounds);
  std::vector<std::string> leftNew(kRounds), rightNew(kRounds);
  std::barrier sync(2);
  auto run = [&](Storage& s, const std::vector<std::string>& uids,
                 std::vector<RenameResult>& results, std::vector<std::string>& created) {
    for (int i = 0; i < kRounds; ++i) {
      sync.arrive_and_wait();
      results[i] = s.Rename(uids[i], "Race" + std::to_string(i));
      created[i] = s.CreateIdentity("race-" + std::to_string(i) + "-" + uids[i]).nickname;
    }
  };
  std::thread t1(run, std::ref(*storage), std::cref(left), std::ref(leftResults),
                 std::ref(leftNew));
  std::thread t2(run, std::ref(*other), std::cref(right), std::ref(rightResults),
                 std::ref(rightNew));
  t1.join();
  t2.join();
  std::set<std::string> created;
  for (int i = 0; i < kRounds; ++i) {
    int wins = (leftResults[i] == RenameResult::Ok) + (rightResults[i] == RenameResult::Ok);
    int taken = (leftResults[i] == RenameResult::NicknameTaken) +
                (rightResults[i] == RenameResult::NicknameTaken);
    EXPECT_EQ(wins, 1) << "round " << i;
    EXPECT_EQ(taken, 1) << "round " << i;
    created.insert(leftNew[i]);
    created.insert(rightNew[i]);
  }
  // Identities created side by side on two connections still get distinct names.
  EXPECT_EQ(created.size(), 2u * kRounds);
}

TEST_P(StorageTest, BestScoreKeepsTheMaximum) {
  std::string uid = storage->CreateIdentity(NewUid()).uid;
  EXPECT_FALSE(storage->ScoreRankOf(uid));
  EXPECT_EQ(storage->PostBestScore(uid, 10), 10);
  EXPECT_EQ(storage->PostBestScore(uid, 5), 10);
  EXPECT_EQ(storage->PostBestScore(uid, 0), 10);
  EXPECT_EQ(storage->PostBestScore(uid, 25), 25);
  EXPECT_EQ(storage->FindIdentity(uid)->bestScore, 25) << "a login learns the best on record";
  EXPECT_EQ(storage->PostBestScore(uid, kMaxBestScore), kMaxBestScore);
  EXPECT_EQ(storage->ScoreRankOf(uid)->score, kMaxBestScore);

  std::string fresh = storage->CreateIdentity(NewUid()).uid;
  EXPECT_EQ(storage->PostBestScore(fresh, 0), 0);  // zero is a score
  EXPECT_EQ(storage->ScoreRankOf(fresh)->rank, 2);
  EXPECT_THROW(storage->PostBestScore("no-such-uid", 5), StorageError);
  EXPECT_THROW(storage->PostBestScore(fresh, -1), StorageError);
  EXPECT_THROW(storage->PostBestScore(fresh, kMaxBestScore + 1), StorageError);
  EXPECT_EQ(storage->ScoreRankOf(fresh)->score, 0);
}

// Posts written as a group in one transaction end exactly as posted one by one:
// the same answers, the same bests, the same order among equal scores.
TEST_P(StorageTest, GroupedScorePostsMatchPostingOneByOne) {
  constexpr int kPlayers = 8;
  auto twin = OpenTwin();
  std::vector<std::string> uids;
  for (int i = 0; i < kPlayers; ++i) {
    uids.push_back(NewUid());
    storage->CreateIdentity(uids.back());
    twin->CreateIdentity(uids.back());
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> who(0, kPlayers + 1), score(0, 12), size(1, 6);
  for (int round = 0; round < 40; ++round) {
    std::vector<ScorePost> group;
    for (int n = size(rng); n > 0; --n) {
      int i = who(rng);
      // Past the players: an unknown identity, and scores out of range, in the same group.
      std::string uid = i < kPlayers ? uids[i] : "no-such-uid";
      std::int64_t value = i == kPlayers + 1 ? -1 : score(rng) * 10;
      if (round == 13 && n == 1) value = kMaxBestScore + 1;
      group.push_back({uid, value});
    }
    auto grouped = storage->PostBestScores(group);
    ASSERT_EQ(grouped.size(), group.size());
    for (std::size_t k = 0; k < group.size(); ++k) {
      std::optional<std::int64_t> single;
      try {
        single = twin->PostBestScore(group[k].uid, group[k].score);
      } catch (const StorageError&) {
      }
      EXPECT_EQ(grouped[k], single) << "round " << round << ", post " << k;
    }
  }
  auto a = storage->ScoreRanking(kPlayers), b = twin->ScoreRanking(kPlayers);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) {
    EXPECT_EQ(a[r].nickname, b[r].nickname);
    EXPECT_EQ(a[r].score, b[r].score);
  }
  for (const auto& uid : uids) {
    auto mine = storage->ScoreRankOf(uid), theirs = twin->ScoreRankOf(uid);
    ASSERT_EQ(bool(mine), bool(theirs));
    if (mine) {
      EXPECT_EQ(mine->rank, theirs->rank);
    }
  }
  EXPECT_TRUE(storage->PostBestScores({}).empty());
}

TEST_P(StorageTest, ScoreRankingBestFirstEarlierScoreFirstOnTies) {
  Identity a = storage->CreateIdentity(NewUid());
  Identity b = storage->CreateIdentity(NewUid());
  Identity c = storage->CreateIdentity(NewUid());
  Identity d = storage->CreateIdentity(NewUid());  // never scores
  Identity e = storage->CreateIdentity(NewUid());
  storage->PostBestScore(c.uid, 100);
  storage->PostBestScore(b.uid, 200);
  storage->PostBestScore(a.uid, 100);
  storage->PostBestScore(e.uid, 50);
  storage->PostBestScore(c.uid, 100);  // equalling one's best keeps its time

  auto names = [](const std::vector<ScoreEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.nickname);
    return out;
  };
  auto ranking = storage->ScoreRanking(30);
  EXPECT_EQ(names(ranking),
            (std::vector<std::string>{b.nickname, c.nickname, a.nickname, e.nickname}));
  for (std::size_t i = 0; i < ranking.size(); ++i) EXPECT_EQ(ranking[i].rank, int(i) + 1);
  EXPECT_EQ(ranking[1].score, 100);
  EXPECT_EQ(storage->ScoreRankOf(a.uid)->rank, 3);
  EXPECT_EQ(storage->ScoreRankOf(c.uid)->rank, 2);
  EXPECT_EQ(storage->ScoreRankOf(e.uid)->rank, 4);
  EXPECT_FALSE(storage->ScoreRankOf(d.uid));
  EXPECT_FALSE(storage->ScoreRankOf("no-such-uid"));

  // Rising past others moves an entry and everyone it passed.
  storage->PostBestScore(a.uid, 150);
  EXPECT_EQ(names(storage->ScoreRanking(30)),
            (std::vector<std::string>{b.nickname, a.nickname, c.nickname, e.nickname}));
  EXPECT_EQ(storage->ScoreRankOf(c.uid)->rank, 3);
  // A renamed entry shows its new name.
  ASSERT_EQ(storage->Rename(a.uid, "Robin"), RenameResult::Ok);
  EXPECT_EQ(storage->ScoreRankOf(a.uid)->nickname, "Robin");
  EXPECT_EQ(storage->ScoreRanking(2).size(), 2u);
  EXPECT_TRUE(storage->ScoreRanking(0).empty());
  EXPECT_TRUE(storage->ScoreRanking(-5).empty());
}

TEST_P(StorageTest, PkRankingByWinsThenWinRateThenFewerDuels) {
  std::map<char, Identity> p;
  for (char c : std::string("ABCDEFG")) p[c] = storage->CreateIdentity(NewUid());
  std::int64_t battle = 0;
  auto duel = [&](char winner, char loser) {
    storage->RecordDuel({++battle, p[winner].uid, p[loser].uid});
  };
  // A: 2 wins in 2; B: 2 wins in 3; C: 1 win in 1; D: 1 win in 2; E: 0 in 3; F: 0 in 1; G none.
  duel('A', 'E');
  duel('A', 'E');
  duel('B', 'E');
  duel('B', 'F');
  duel('D', 'B');
  duel('C', 'D');
  auto list = storage->PkRanking(30);
  std::vector<std::string> order;
  for (const auto& e : list) order.push_back(e.nickname);
  EXPECT_EQ(order, (std::vector<std::string>{p['A'].nickname, p['B'].nickname, p['C'].nickname,
                                             p['D'].nickname, p['F'].nickname, p['E'].nickname}));
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[1].pkCount, 3);
  EXPECT_EQ(list[1].pkVictory, 2);
  EXPECT_EQ(list[1].pkDefeat, 1);
  EXPECT_EQ(list[5].pkCount, 3);
  EXPECT_EQ(list[5].pkDefeat, 3);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].rank, int(i) + 1);
  auto b = storage->PkRankOf(p['B'].uid);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->rank, 2);
  EXPECT_EQ(b->pkCount, 3);
  EXPECT_EQ(storage->PkRankOf(p['E'].uid)->rank, 6);
  EXPECT_FALSE(storage->PkRankOf(p['G'].uid));

  // Equal records share a rank; the older identity is listed first.
  duel('G', 'F');  // G: 1 win in 1, like C
  list = storage->PkRanking(30);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[2].nickname, p['C'].nickname);
  EXPECT_EQ(list[3].nickname, p['G'].nickname);
  EXPECT_EQ(list[2].rank, 3);
  EXPECT_EQ(list[3].rank, 3);
  EXPECT_EQ(list[4].rank, 5);
  EXPECT_EQ(storage->PkRankOf(p['G'].uid)->rank, 3);
}

TEST_P(StorageTest, ABadDuelRecordChangesNothing) {
  Identity a = storage->CreateIdentity(NewUid());
  Identity b = storage->CreateIdentity(NewUid());
  EXPECT_THROW(storage->RecordDuel({1, a.uid, "no-such-uid"}), StorageError);
  EXPECT_THROW(storage->RecordDuel({2, "no-such-uid", a.uid}), StorageError);
  EXPECT_THROW(storage->RecordDuel({3, a.uid, a.uid}), StorageError);
  EXPECT_FALSE(storage->PkRankOf(a.uid));
  EXPECT_TRUE(storage->PkRanking(30).empty());
  storage->RecordDuel({4, b.uid, a.uid});
  EXPECT_EQ(storage->PkRankOf(a.uid)->pkCount, 1);
}

// The limit counts the pair's duels in either role and leaves other pairs alone; a
// duel over the limit changes nothing.
TEST_P(StorageTest, APairsDuelsBeyondItsDailyLimitAreNotRecorded) {
  Identity a = storage->CreateIdentity(NewUid());
  Identity b = storage->CreateIdentity(NewUid());
  Identity c = storage->CreateIdentity(NewUid());
  EXPECT_TRUE(storage->RecordDuel({1, a.uid, b.uid, 2}));
  EXPECT_TRUE(storage->RecordDuel({2, b.uid, a.uid, 2}));
  EXPECT_FALSE(storage->RecordDuel({3, a.uid, b.uid, 2}));
  EXPECT_FALSE(storage->RecordDuel({4, b.uid, a.uid, 2}));
  EXPECT_TRUE(storage->RecordDuel({5, a.uid, c.uid, 2}));
  EXPECT_TRUE(storage->RecordDuel({6, a.uid, b.uid, 0})) << "0: no limit";
  auto wins = [&](const Identity& i) {
    auto e = storage->PkRankOf(i.uid);
    return std::pair{e->pkCount, e->pkVictory};
  };
  EXPECT_EQ(wins(a), (std::pair<std::int64_t, std::int64_t>{4, 3}));
  EXPECT_EQ(wins(b), (std::pair<std::int64_t, std::int64_t>{3, 1}));
  EXPECT_EQ(wins(c), (std::pair<std::int64_t, std::int64_t>{1, 0}));
}

// Servers sharing one database hold to a pair's limit together.
TEST_P(StorageTest, TwoServersRecordingOnePairKeepToItsLimit) {
  std::string a = storage->CreateIdentity(NewUid()).uid, b = storage->CreateIdentity(NewUid()).uid;
  std::atomic<int> recorded{0};
  std::barrier start(2);
  auto run = [&](int firstBattle) {
    auto s = OpenStorage(spec);
    start.arrive_and_wait();
    for (int k = 0; k < 10; ++k)
      recorded += s->RecordDuel({firstBattle + k, k % 2 ? a : b, k % 2 ? b : a, 3}) ? 1 : 0;
  };
  std::thread x(run, 0), y(run, 100);
  x.join();
  y.join();
  EXPECT_EQ(recorded, 3);
  EXPECT_EQ(storage->PkRankOf(a)->pkCount, 3);
}

// Random posts and duels with many ties, checked against a plain model.
TEST_P(StorageTest, RanksMatchAModelUnderRandomPostsAndDuels) {
  constexpr int kPlayers = 60;
  std::vector<Identity> ids;
  for (int i = 0; i < kPlayers; ++i) ids.push_back(storage->CreateIdentity(NewUid()));
  struct Model {
    std::optional<std::int64_t> best;
    std::int64_t order = 0, count = 0, victory = 0;
  };
  std::vector<Model> model(kPlayers);
  std::mt19937 rng(12345);
  std::int64_t clock = 0;
  for (int step = 0; step < 600; ++step) {
    int i = std::uniform_int_distribution<int>(0, kPlayers - 1)(rng);
    if (step % 3 == 0) {
      int j = std::uniform_int_distribution<int>(0, kPlayers - 1)(rng);
      if (i == j) continue;
      storage->RecordDuel({step, ids[i].uid, ids[j].uid});
      ++model[i].count, ++model[i].victory, ++model[j].count;
    } else {
      std::int64_t score = std::uniform_int_distribution<int>(0, 20)(rng) * 10;
      std::int64_t best = storage->PostBestScore(ids[i].uid, score);
      if (!model[i].best || score > *model[i].best) model[i].best = score, model[i].order = ++clock;
      ASSERT_EQ(best, *model[i].best);
    }
  }
  std::vector<int> byScore, byPk;
  for (int i = 0; i < kPlayers; ++i) {
    if (model[i].best) byScore.push_back(i);
    if (model[i].count) byPk.push_back(i);
  }
  std::sort(byScore.begin(), byScore.end(), [&](int x, int y) {
    return std::pair(-*model[x].best, model[x].order) < std::pair(-*model[y].best, model[y].order);
  });
  auto pkKey = [&](int x) { return std::tuple(-model[x].victory, model[x].count, x); };
  std::sort(byPk.begin(), byPk.end(), [&](int x, int y) { return pkKey(x) < pkKey(y); });

  auto scores = storage->ScoreRanking(kPlayers);
  ASSERT_EQ(scores.size(), byScore.size());
  for (std::size_t r = 0; r < byScore.size(); ++r) {
    int i = byScore[r];
    EXPECT_EQ(scores[r].nickname, ids[i].nickname) << "score place " << r + 1;
    auto mine = storage->ScoreRankOf(ids[i].uid);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->rank, std::int64_t(r) + 1);
    EXPECT_EQ(mine->score, *model[i].best);
  }
  auto pk = storage->PkRanking(kPlayers);
  ASSERT_EQ(pk.size(), byPk.size());
  for (std::size_t r = 0; r < byPk.size(); ++r) {
    int i = byPk[r];
    EXPECT_EQ(pk[r].nickname, ids[i].nickname) << "pk place " << r + 1;
    std::int64_t better = std::count_if(byPk.begin(), byPk.end(), [&](int o) {
      return model[o].victory > model[i].victory ||
             (model[o].victory == model[i].victory && model[o].count < model[i].count);
    });
    auto mine = storage->PkRankOf(ids[i].uid);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->rank, better + 1);
    EXPECT_EQ(pk[r].rank, better + 1);
    EXPECT_EQ(mine->pkCount, model[i].count);
    EXPECT_EQ(mine->pkVictory, model[i].victory);
    EXPECT_EQ(mine->pkDefeat, model[i].count - model[i].victory);
  }
}

// Two servers posting and recording duels for the same players at once: the
// rank trees must count every change exactly once.
TEST_P(StorageTest, RanksStayExactWhenTwoServersWriteAtOnce) {
  constexpr int kPlayers = 12;
  std::vector<std::string> uids;
  for (int i = 0; i < kPlayers; ++i) uids.push_back(storage->CreateIdentity(NewUid()).uid);
  auto run = [&](int seed) {
    auto s = OpenStorage(spec);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> who(0, kPlayers - 1), score(0, 30);
    for (int step = 0; step < 150; ++step) {
      int i = who(rng), j = who(rng);
      if (step % 2 && i != j) {
        s->RecordDuel({step, uids[i], uids[j]});
      } else if (step % 4 == 0) {
        // Groups lock several rows at once, in either order between the two.
        s->PostBestScores({{uids[i], score(rng) * 10}, {uids[j], score(rng) * 10},
                           {uids[(i + 5) % kPlayers], score(rng) * 10}});
      } else {
        s->PostBestScore(uids[i], score(rng) * 10);
      }
    }
  };
  std::thread a(run, 1), b(run, 2);
  a.join();
  b.join();
  auto scores = storage->ScoreRanking(kPlayers);
  for (std::size_t r = 0; r < scores.size(); ++r) {
    if (r > 0) {
      EXPECT_GE(scores[r - 1].score, scores[r].score);
    }
  }
  auto pk = storage->PkRanking(kPlayers);
  std::int64_t duels = 0;
  for (const auto& e : pk) duels += e.pkCount;
  std::map<std::string, std::int64_t> scoreRank, pkRank;
  for (const auto& e : scores) scoreRank[e.nickname] = e.rank;
  for (const auto& e : pk) pkRank[e.nickname] = e.rank;
  for (const auto& uid : uids) {
    std::string name = storage->FindIdentity(uid)->nickname;
    auto mine = storage->ScoreRankOf(uid);
    ASSERT_EQ(bool(mine), scoreRank.contains(name));
    if (mine) {
      EXPECT_EQ(mine->rank, scoreRank[name]);
    }
    auto myPk = storage->PkRankOf(uid);
    ASSERT_EQ(bool(myPk), pkRank.contains(name));
    if (myPk) {
      EXPECT_EQ(myPk->rank, pkRank[name]);
    }
  }
  EXPECT_EQ(duels % 2, 0);  // each duel counted for both sides
  EXPECT_GT(duels, 0);
}

// A bulk import builds the trees at once; they must agree with a model and
// with trees rebuilt later, and go on counting posts made after the import.
// Enough scores for the tie groups to span several tie blocks.
TEST_P(StorageTest, ImportedAndRebuiltRanksMatchAModelAcrossTieBlocks) {
  auto import = [&](const std::vector<IdentityImport>& rows) {
    if (auto* s = dynamic_cast<SqliteStorage*>(storage.get())) return s->ImportIdentities(rows);
    dynamic_cast<PostgresStorage&>(*storage).ImportIdentities(rows);
  };
  auto rebuild = [&] {
    if (auto* s = dynamic_cast<SqliteStorage*>(storage.get())) return s->RebuildRankTrees();
    dynamic_cast<PostgresStorage&>(*storage).RebuildRankTrees();
  };
  const int kRows = int(kTieBlock) * 5 / 2;
  std::vector<IdentityImport> rows;
  std::vector<std::string> uids;
  std::mt19937 rng(7);
  struct Model {
    std::optional<std::int64_t> best;
    std::int64_t order = 0;
  };
  std::vector<Model> model(kRows);
  for (int i = 0; i < kRows; ++i) {
    std::optional<std::int64_t> score;
    if (i % 7) score = std::uniform_int_distribution<int>(0, 12)(rng) * 10;
    // Quotes, backslashes and braces must survive the trip.
    rows.push_back({"imported-" + std::to_string(i), "n\\\"{" + std::to_string(i) + "}", score});
    uids.push_back(rows.back().uid);
    model[i] = {score, i};  // imported ties are ordered as listed
  }
  import(rows);
  EXPECT_EQ(storage->FindIdentity("imported-5")->nickname, "n\\\"{5}");
  EXPECT_FALSE(storage->ScoreRankOf(uids[0]));

  std::vector<int> sample;
  for (int i = 1; i < kRows; i += 97) sample.push_back(i);
  auto check = [&](const char* when) {
    for (int i : sample) {
      if (!model[i].best) continue;
      std::int64_t ahead = 0;
      for (const auto& m : model) {
        ahead += m.best && (*m.best > *model[i].best ||
                            (*m.best == *model[i].best && m.order < model[i].order));
      }
      auto mine = storage->ScoreRankOf(uids[i]);
      ASSERT_TRUE(mine);
      EXPECT_EQ(mine->rank, ahead + 1) << when << ", identity " << i;
    }
  };
  check("after the import");
  // Leaving a tie group from an early block and joining one in a late block.
  std::int64_t clock = kRows;
  for (int k = 0; k < 40; ++k) {
    int i = sample[std::uniform_int_distribution<int>(0, int(sample.size()) - 1)(rng)];
    std::int64_t score = std::uniform_int_distribution<int>(0, 14)(rng) * 10;
    storage->PostBestScore(uids[i], score);
    if (!model[i].best || score > *model[i].best) model[i] = {score, ++clock};
    if (k % 4 == 0) storage->RecordDuel({k, uids[i], uids[(i + 1) % kRows]});
  }
  check("after the posts");
  std::vector<std::pair<std::int64_t, std::int64_t>> kept;
  for (int i : sample) {
    auto score = storage->ScoreRankOf(uids[i]);
    auto pk = storage->PkRankOf(uids[i]);
    kept.emplace_back(score ? score->rank : 0, pk ? pk->rank : 0);
  }
  rebuild();
  check("after the rebuild");
  for (std::size_t k = 0; k < sample.size(); ++k) {
    auto pk = storage->PkRankOf(uids[sample[k]]);
    EXPECT_EQ(pk ? pk->rank : 0, kept[k].second);
  }
}

TEST_P(StorageTest, OneShareRewardPerUserTypeAndDay) {
  EXPECT_FALSE(storage->HasShared(42, 1, 20000));
  EXPECT_TRUE(storage->RecordShare(42, 1, 20000));
  EXPECT_TRUE(storage->HasShared(42, 1, 20000));
  EXPECT_FALSE(storage->RecordShare(42, 1, 20000));
  EXPECT_TRUE(storage->HasShared(42, 1, 20000));
  for (auto [user, type, day] :
       {std::tuple{43LL, 1, 20000LL}, std::tuple{42LL, 2, 20000LL}, std::tuple{42LL, 1, 20001LL}}) {
    EXPECT_FALSE(storage->HasShared(user, type, day));
    EXPECT_TRUE(storage->RecordShare(user, type, day));
  }
}

TEST_P(StorageTest, ReopeningKeepsEverything) {
  Identity a = storage->CreateIdentity(NewUid());
  Identity b = storage->CreateIdentity(NewUid());
  ASSERT_EQ(storage->Rename(a.uid, "Robin"), RenameResult::Ok);
  storage->PostBestScore(a.uid, 70);
  storage->PostBestScore(b.uid, 90);
  storage->RecordDuel({7, a.uid, b.uid});
  storage->RecordShare(5, 1, 20000);

  storage = OpenStorage(spec);
  storage->Migrate();  // idempotent on a current schema
  auto found = storage->FindIdentity(a.uid);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->nickname, "Robin");
  EXPECT_TRUE(found->renamed);
  EXPECT_EQ(storage->Rename(a.uid, "Marian"), RenameResult::AlreadyRenamed);
  EXPECT_EQ(storage->ScoreRankOf(a.uid)->rank, 2);
  EXPECT_EQ(storage->ScoreRankOf(b.uid)->score, 90);
  EXPECT_EQ(storage->PkRankOf(a.uid)->pkVictory, 1);
  EXPECT_EQ(storage->PkRankOf(b.uid)->pkDefeat, 1);
  EXPECT_TRUE(storage->HasShared(5, 1, 20000));
  // The name counter carries on: no default name is handed out twice.
  Identity c = storage->CreateIdentity(NewUid());
  EXPECT_NE(c.nickname, b.nickname);
  EXPECT_EQ(storage->PostBestScore(c.uid, 90), 90);
  EXPECT_EQ(storage->ScoreRankOf(c.uid)->rank, 2);  // after b, who was first to 90
}

TEST_P(StorageTest, RefusesADatabaseFromANewerServer) {
  storage.reset();
  ExecRaw("INSERT INTO schema_version (version) VALUES (999)");
  EXPECT_THROW(OpenStorage(spec), StorageError);
}

TEST_P(StorageTest, SeveralServersMigratingOneNewDatabaseAtOnce) {
  storage.reset();
  if (GetParam() == Backend::Postgres) {
    PgExec("DROP SCHEMA " + schema + " CASCADE; CREATE SCHEMA " + schema);
  } else {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::atomic<int> opened{0};
  std::vector<std::thread> servers;
  for (int i = 0; i < 4; ++i) {
    servers.emplace_back([&] {
      try {
        OpenStorage(spec)->CreateIdentity("server-" + std::to_string(opened.fetch_add(1)));
      } catch (const StorageError& e) {
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (auto& t : servers) t.join();
  storage = OpenStorage(spec);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(storage->FindIdentity("server-" + std::to_string(i)));
}

TEST_P(StorageTest, TheDatabaseNeverHoldsAUid) {
  const std::string uid = "Zq3xUIDcredential0123456789ab";
  storage->CreateIdentity(uid);
  storage->PostBestScore(uid, 5);
  Identity other = storage->CreateIdentity(NewUid());
  storage->RecordDuel({1, uid, other.uid});
  EXPECT_EQ(storage->Rename(uid, "Robin"), RenameResult::Ok);
  EXPECT_EQ(storage->FindIdentity(uid)->uid, uid);
  storage.reset();
  if (GetParam() == Backend::Postgres) {
    // Every row of every table, as text.
    PGconn* conn = PQconnectdb(spec.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    PGresult* r = PQexec(conn,
                         "SELECT (SELECT string_agg(i::text, '|') FROM identities i) ||"
                         " (SELECT string_agg(d::text, '|') FROM duels d)");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    std::string rows = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(conn);
    EXPECT_NE(rows.find("Robin"), std::string::npos);
    EXPECT_EQ(rows.find(uid), std::string::npos);
    return;
  }
  // Every byte the database wrote: the file, its log and its index.
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    bytes += std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(bytes.find("Robin"), std::string::npos);
  EXPECT_EQ(bytes.find(uid), std::string::npos);
}

TEST(StorageOpen, RejectsUnknownSpecsWithoutEchoingThem) {
  try {
    OpenStorage("mysql://root:hunter2@db/quivra");
    FAIL() << "opened an unknown database kind";
  } catch (const StorageError& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
  }
  EXPECT_THROW(OpenStorage("sqlite:"), StorageError);
}

TEST(StorageNickname, FoldsAsciiAndFullWidthLettersOnly) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"Robin HOOD", "robin hood"},
           {"ＡＢＣｘ", "ａｂｃｘ"},
           {"弓手12", "弓手12"},
           {"ÀÉ", "ÀÉ"},  // beyond the two ranges: exact
           {"\xEF\xBC"
            "A",
            "\xEF\xBC"
            "a"},  // broken UTF-8 still folds its ASCII
           {"\xEF\xBC", "\xEF\xBC"},
       }) {
    EXPECT_EQ(FoldNickname(c.in), c.out) << c.in;
  }
}

// What an operator's ban does to the rankings, on both backends: the identity
// leaves them and every other rank closes up; an unban puts back what it had,
// with whatever was counted meanwhile.
TEST_P(StorageTest, ABanTakesAnIdentityOutOfBothRankingsAndAnUnbanPutsItBack) {
  Identity a = storage->CreateIdentity(NewUid()), b = storage->CreateIdentity(NewUid()),
           c = storage->CreateIdentity(NewUid());
  storage->PostBestScore(a.uid, 500);
  storage->PostBestScore(b.uid, 300);
  storage->PostBestScore(c.uid, 300);
  storage->RecordDuel({1, a.uid, b.uid});
  storage->RecordDuel({2, a.uid, c.uid});
  storage->RecordDuel({3, b.uid, c.uid});
  auto scoresBefore = storage->ScoreRanking(10);
  auto pkBefore = storage->PkRanking(10);
  std::string key = UidHash(a.uid);

  EXPECT_TRUE(storage->Ban(key, "aim bot"));
  EXPECT_FALSE(storage->Ban(key, "again"));
  EXPECT_TRUE(storage->IsBanned(a.uid));
  EXPECT_FALSE(storage->IsBanned(b.uid));
  EXPECT_EQ(storage->BannedKeys(), std::vector<std::string>{key});
  auto scores = storage->ScoreRanking(10);
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0].nickname, b.nickname);
  EXPECT_FALSE(storage->ScoreRankOf(a.uid));
  EXPECT_EQ(storage->ScoreRankOf(b.uid)->rank, 1);
  EXPECT_EQ(storage->ScoreRankOf(c.uid)->rank, 2);
  auto pk = storage->PkRanking(10);
  ASSERT_EQ(pk.size(), 2u);
  EXPECT_EQ(pk[0].nickname, b.nickname);
  EXPECT_FALSE(storage->PkRankOf(a.uid));
  EXPECT_EQ(storage->PkRankOf(b.uid)->rank, 1);
  EXPECT_EQ(storage->PkRankOf(c.uid)->rank, 2);
  auto shown = storage->Figures(key);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->banned);
  EXPECT_EQ(shown->banReason, "aim bot");
  EXPECT_EQ(shown->bestScore, 500);
  EXPECT_EQ(shown->pkCount, 2);
  EXPECT_EQ(shown->pkVictory, 2);
  EXPECT_EQ(storage->Stats().banned, 1);

  EXPECT_TRUE(storage->Unban(key));
  EXPECT_FALSE(storage->Unban(key));
  EXPECT_FALSE(storage->IsBanned(a.uid));
  auto names = [](const auto& list) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& e : list) out.emplace_back(e.nickname, e.rank);
    return out;
  };
  EXPECT_EQ(names(storage->ScoreRanking(10)), names(scoresBefore));
  EXPECT_EQ(names(storage->PkRanking(10)), names(pkBefore));
  EXPECT_EQ(storage->ScoreRankOf(a.uid)->rank, 1);
  EXPECT_EQ(storage->PkRankOf(c.uid)->rank, 3);

  // A result already on its way when the ban landed adds to what was kept.
  ASSERT_TRUE(storage->Ban(key, ""));
  storage->RecordDuel({4, a.uid, c.uid});
  storage->PostBestScore(a.uid, 400);
  ASSERT_TRUE(storage->Unban(key));
  auto back = storage->PkRankOf(a.uid);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pkCount, 3);
  EXPECT_EQ(back->pkVictory, 3);
  EXPECT_EQ(back->rank, 1);
  EXPECT_EQ(storage->ScoreRankOf(a.uid)->score, 500);
  EXPECT_EQ(storage->PkRankOf(c.uid)->rank, 3);
  EXPECT_THROW(storage->Ban(UidHash("nobody"), ""), StorageError);
}

TEST_P(StorageTest, OperatorsRenameResetAndFindIdentities) {
  Identity a = storage->CreateIdentity(NewUid()), b = storage->CreateIdentity(NewUid());
  storage->PostBestScore(a.uid, 900);
  storage->PostBestScore(b.uid, 100);
  storage->RecordDuel({1, a.uid, b.uid});
  std::string key = UidHash(a.uid);

  // Found by nickname, by its folded form and by the tag the log shows.
  EXPECT_EQ(storage->FindIdentityKeys(a.nickname), std::vector<std::string>{key});
  EXPECT_EQ(storage->FindIdentityKeys(UidTag(a.uid)), std::vector<std::string>{key});
  EXPECT_TRUE(storage->FindIdentityKeys("nobody here").empty());

  EXPECT_EQ(storage->OperatorRename(key, "Robin"), RenameResult::Ok);
  EXPECT_EQ(storage->FindIdentityKeys("ROBIN"), std::vector<std::string>{key});
  EXPECT_EQ(storage->OperatorRename(UidHash(b.uid), "robin"), RenameResult::NicknameTaken);
  EXPECT_EQ(storage->OperatorRename(UidHash("nobody"), "x"), RenameResult::UnknownIdentity);
  EXPECT_FALSE(storage->FindIdentity(a.uid)->renamed);
  EXPECT_EQ(storage->Rename(a.uid, "Robin Hood"), RenameResult::Ok);  // the player's own rename is left

  storage->ResetScores(key);
  EXPECT_FALSE(storage->ScoreRankOf(a.uid));
  EXPECT_FALSE(storage->PkRankOf(a.uid));
  EXPECT_EQ(storage->ScoreRankOf(b.uid)->rank, 1);
  EXPECT_EQ(storage->PkRankOf(b.uid)->rank, 1);
  auto f = storage->Figures(key);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->bestScore);
  EXPECT_EQ(f->pkCount, 0);
  EXPECT_EQ(f->nickname, "Robin Hood");
  // Reset scores stay reset through a ban and an unban.
  storage->PostBestScore(a.uid, 50);
  ASSERT_TRUE(storage->Ban(key, ""));
  storage->ResetScores(key);
  ASSERT_TRUE(storage->Unban(key));
  EXPECT_FALSE(storage->ScoreRankOf(a.uid));

  auto stats = storage->Stats();
  EXPECT_EQ(stats.identities, 2);
  EXPECT_EQ(stats.withScore, 1);
  EXPECT_EQ(stats.duels, 1);
  EXPECT_EQ(stats.topScore, 100);
  std::vector<std::string> seen;
  storage->ForEachIdentity([&](const IdentityFigures& each) { seen.push_back(each.nickname); });
  EXPECT_EQ(seen, (std::vector<std::string>{"Robin Hood", b.nickname}));
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "sqlite" : "postgresql";
}
INSTANTIATE_TEST_SUITE_P(Sqlite, StorageTest, ::testing::Values(Backend::Sqlite), BackendName);
// Left out of the per-case ctest entries; qv_server_storage_postgresql runs them.
INSTANTIATE_TEST_SUITE_P(Postgres, StorageTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qv::server
