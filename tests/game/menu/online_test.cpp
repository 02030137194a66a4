// The menu's online services against a real quivra-server on ephemeral ports (scores and
// a duel posted by plain line clients first), and against a scripted loopback peer for
// the replies a correct server never sends: an error code with a message, text that is
// not JSON, names with colour markup, and no answer at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/core/config.h"
#include "engine/core/time.h"
#include "game/menu/game_client.h"
#include "game/net/utility.h"
#include "game/platform/platform_plugins.h"
#include "game/widgets/ui_rank_item.h"
#include "tests/game/menu/menu_fixture.h"
#include "tests/server/tcp_test_support.h"

namespace qv::game {
namespace {

namespace pr = qv::protocol;
using menu_test::MenuTest;
using server::test::LineClient;

// ShownRows takes these paths. Each list sits under its own tab page of RankPanel, so a test can
// read both whichever tab is in front.
constexpr const char* kEndlessContent = "RankPanel/EndlessRank/Scroll View/Viewport/Content";
constexpr const char* kPvpContent = "RankPanel/PVPRank/Scroll View/Viewport/Content";

/// An HTTP peer on a loopback port that answers every request with one scripted reply,
/// or holds it unanswered until released.
class ScriptedPeer {
 public:
  // The port in `addr` stays 0, so the kernel picks a free one at bind and getsockname reads it
  // back. The thread starts last, in the body, when every member is initialised and the listener
  // is ready; clients that connect before Serve reaches accept wait in the backlog.
  ScriptedPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    // An in-out argument: it must hold the buffer's size before getsockname is called.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters. `stop_` goes first, so that Serve leaves its loop after the connection in
  // hand, and Release ends a reply still held. The shutdown then wakes an accept that is blocked,
  // which returns a negative value and ends the thread. The join comes last, because destroying a
  // joinable std::thread terminates the process.
  ~ScriptedPeer() {
    stop_ = true;
    Release();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  /// The body of every reply from now on (HTTP 200, as the API sends its error codes).
  void Reply(std::string body) {
    // Serve copies the body under this lock when it has read a request. A request already being
    // held therefore keeps the body that was set before it arrived, and the new one goes to
    // requests read later.
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  /// Requests get no answer until Release.
  void Hold() { hold_ = true; }
  void Release() { hold_ = false; }
  // A bare host and port with no scheme, the form OpenOnline expects for `apiHost`.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // Counts requests read in full, whether or not they have been answered yet, so a held request is
  // already included.
  int requests() const { return requests_; }
  std::string lastRequest() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  // Handles one connection at a time on a single thread. While a reply is held, further clients
  // wait in the listen backlog and are neither read nor counted.
  void Serve() {
    while (!stop_) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buf[4096];
      // Headers, then the body its length names.
      while (request.find("\r\n\r\n") == std::string::npos) {
        // A single recv may bring only part of the headers, so the pieces are gathered until the
        // blank line shows up. Zero means the client closed and a negative value is an error; both
        // end the reading with what has arrived.
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      // Stays npos when the client left before the headers were complete, and the body loop below
      // is then skipped.
      size_t head = request.find("\r\n\r\n");
      // A request without a Content-Length, such as a GET, has no body to wait for.
      size_t want = 0;
      // 16 is the length of "Content-Length: ", and stoul stops at the carriage return behind the
      // digits.
      if (auto at = request.find("Content-Length: "); at != std::string::npos)
        want = std::stoul(request.substr(at + 16));
      // The 4 is the blank line's "\r\n\r\n". With the headers ending at offset 120 and a length
      // of 20, reading goes on until 144 bytes are in. The body has to be complete because tests
      // look for form fields in lastRequest.
      while (head != std::string::npos && request.size() < head + 4 + want) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      std::string body;
      {
        // Both strings are exchanged in one short lock and the work goes on with copies, so Reply
        // and lastRequest never block behind a held answer.
        std::lock_guard lock(mutex_);
        last_ = request;
        body = body_;
      }
      // Counted after `last_` is stored and before the hold, so a test that sees the count rise
      // can already read that request.
      ++requests_;
      while (hold_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Each connection carries one exchange: the header announces the close and the socket is
      // closed right after. MSG_NOSIGNAL is needed because a client that has given up waiting
      // would otherwise raise SIGPIPE and end the whole test process.
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  // Guards `body_` and `last_`, which the test thread and Serve both use.
  std::mutex mutex_;
  // Sent until the first Reply: valid JSON, but with no code and no data.
  std::string body_ = "{}";
  std::string last_;
  // The flags and the counter are atomic since one thread writes them while the other polls them
  // without the mutex.
  std::atomic<bool> hold_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
};

// Opens the menu against an address of the test's choice. A test either calls StartServer and
// passes ApiHost and ShareBase to OpenOnline, or passes a ScriptedPeer's host. The helpers that
// assert only return from themselves on failure, so each test checks HasFatalFailure after them
// before going on.
class OnlineMenuTest : public MenuTest {
 protected:
  // The addresses set by OpenOnline live in the static Config, so they are dropped here or the
  // next test would inherit them.
  void TearDown() override {
    MenuTest::TearDown();
    Config::Clear();
  }

  /// The menu with its addresses on `apiHost` (a bare host and port) and the share
  /// service under `shareBase`.
  void OpenOnline(const std::string& apiHost, const std::string& shareBase,
                  const std::function<void()>& beforeMenu = {}) {
    // Boot comes first so that `beforeMenu` can store preferences and user data in a running game.
    // The addresses are set next, before LoadSettings and OpenMenu, so the menu opens with them in
    // place.
    Boot();
    if (HasFatalFailure()) return;
    // The default argument is an empty std::function, and calling one throws.
    if (beforeMenu) beforeMenu();
    Config::Set("net.apiHost", apiHost);
    Config::Set("net.shareServiceBase", shareBase);
    // This setting gets its scheme here, while `net.apiHost` stays bare.
    Config::Set("net.sharePageHost", "http://" + apiHost);
    Utility::LoadSettings();
    OpenMenu();
  }

  void StartServer() {
    if (configDir.empty()) {
      // mkdtemp replaces the X's in place, so it needs a writable string of its own.
      std::string tmpl = (std::filesystem::temp_directory_path() / "qv-online-XXXXXX").string();
      configDir = ::mkdtemp(tmpl.data()) ? tmpl : ::testing::TempDir();
    }
    qv::testing::ServerProcess::Options o;
    o.binary = QV_BINARY_DIR "/quivra-server";
    o.extraArgs = {"--config", server::test::WriteTestConfig(configDir)};
    serverProcess = std::make_unique<qv::testing::ServerProcess>(o);
    ASSERT_TRUE(serverProcess->Started()) << serverProcess->Error();
  }
  // Dereferences the server process, so it may be called only after StartServer has succeeded.
  // ShareBase depends on it too.
  std::string ApiHost() const { return "127.0.0.1:" + std::to_string(serverProcess->httpPort()); }
  std::string ShareBase() const { return "http://" + ApiHost() + "/share/"; }

  // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
  // void.
  std::unique_ptr<LineClient> LoggedIn() {
    auto c = std::make_unique<LineClient>(serverProcess->tcpPort());
    EXPECT_FALSE(c->Login().uid.empty());
    return c;
  }
  // Waiting for the server's answer puts the posts in a fixed order and keeps a test from opening
  // the ranking before its scores have been received.
  static void PostScore(LineClient& c, std::int64_t score) {
    c.Send(pr::BestScoreRequest{c.Uid(), score});
    ASSERT_TRUE(c.ReadUntil(pr::MsgId::BestScore));
  }

  // Empty while the dialog is hidden, so text left from an earlier message is never taken for a
  // new one.
  std::string MessageText() const {
    return Shown("MessagePanel") ? TextOf("MessagePanel/TextMessage") : "";
  }
  /// Waits (real time, for the server) until the message dialog shows `text`.
  bool WaitForMessage(const std::string& text) {
    return WaitFor([&] { return MessageText() == text; }, 20.0);
  }
  /// The rows in use (a page may be hidden behind the other tab).
  std::vector<GameObject*> ShownRows(const std::string& content) const {
    // Goes by each row's own active flag, not by its visibility in the hierarchy. Items also
    // returns rows that are switched off, and those are left out here.
    std::vector<GameObject*> rows;
    for (GameObject* go : Items(content))
      if (go->activeSelf()) rows.push_back(go);
    return rows;
  }
  std::string RowText(GameObject* row, const char* child) const {
    Transform* t = row->transform()->Find(child);
    auto* text = t ? t->gameObject()->GetComponent<ui::Text>() : nullptr;
    return text ? text->text : "<none>";
  }

  // The server is stopped before its configuration directory is deleted. Tests that never start
  // one leave `configDir` empty and skip the deletion.
  ~OnlineMenuTest() override {
    serverProcess.reset();
    if (!configDir.empty()) std::filesystem::remove_all(configDir);
  }

  std::unique_ptr<qv::testing::ServerProcess> serverProcess;
  std::string configDir;
};

TEST_F(OnlineMenuTest, RankingsFromTheServerWithTheOwnRowsAndTabs) {
  StartServer();
  ASSERT_FALSE(HasFatalFailure());
  // The player (me) wins a duel against b; three scores go in, two of them shared by name.
  auto me = LoggedIn(), b = LoggedIn(), c = LoggedIn();
  // Ownership of both clients moves into the duel, leaving `me` and `b` null. From here on they
  // are reached as `duel.a` and `duel.b`.
  server::test::Duel duel = server::test::MatchTwo(std::move(me), std::move(b));
  ASSERT_NE(duel.battleId, 0);
  ASSERT_TRUE(duel.Ready());
  ASSERT_TRUE(duel.Shoot(*duel.a));
  // Each side reports its own result and reads the answer before the test goes on, so both halves
  // of the duel have been received before the rankings are asked for.
  duel.a->Send(pr::PkEndRequest{duel.a->Uid(), pr::kPkWon});
  ASSERT_TRUE(duel.a->ReadUntil(pr::MsgId::PkEnd));
  duel.b->Send(pr::PkEndRequest{duel.b->Uid(), pr::kPkLost});
  ASSERT_TRUE(duel.b->ReadUntil(pr::MsgId::PkEnd));
  PostScore(*duel.b, 900);
  PostScore(*duel.a, 300);
  PostScore(*c, 100);

  // The menu takes the identity of the client that won, so the own rows have to show that client's
  // score and duel.
  OpenOnline(ApiHost(), ShareBase(), [&] {
    Prefs::SetString("UID", duel.a->Uid());
    Prefs::SetString("NICKNAME", duel.a->self.nickname);
  });
  ASSERT_FALSE(HasFatalFailure());
  // 777 still lies between 900 and 100, so the own place is 2 by either figure and only the shown
  // score tells the two sources apart.
  UserData::Instance().bestScore = 777;  // the own row shows this, not the server's 300

  // The duel is counted by the game service in its own time.
  for (int tries = 0; tries < 50; ++tries) {
    // Every attempt opens the panel afresh, which asks for the rankings again. The attempt allows
    // one second for both duel rows, then closes the panel and pauses 100 ms before the next.
    Tap("MenuPanel/Roof/ButtonRank");
    ASSERT_TRUE(WaitFor([&] {
      return Shown("RankPanel") && TextOf("RankPanel/EndlessRank/MyRank/Rank") == "2" &&
             TextOf("RankPanel/PVPRank/MyRank/TextRank") != "";
    }));
    if (WaitFor([&] { return ShownRows(kPvpContent).size() == 2; }, 1.0)) break;
    Tap("RankPanel/BG/Close");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(WaitFor([&] { return ShownRows(kEndlessContent).size() == 3; }));
  EXPECT_FALSE(Shown("MenuPanel"));

  auto rows = ShownRows(kEndlessContent);
  EXPECT_EQ(RowText(rows[0], "TextScore"), "900");
  EXPECT_EQ(RowText(rows[1], "TextUID"), duel.a->self.nickname);
  // The player's line in the list uses the local best as well, so it agrees with the separate own
  // row checked below.
  EXPECT_EQ(RowText(rows[1], "TextScore"), "777");
  EXPECT_EQ(RowText(rows[1], "TextRank"), "2");
  EXPECT_EQ(TextOf("RankPanel/EndlessRank/MyRank/TextUID"), duel.a->self.nickname);
  EXPECT_EQ(TextOf("RankPanel/EndlessRank/MyRank/TextScore"), "777");
  EXPECT_EQ(TextOf("RankPanel/EndlessRank/MyRank/Rank"), "2");
  // Odd rows carry the alternate background.
  for (size_t i = 0; i < rows.size(); ++i) {
    // Compares two truth values, so it fails both for an odd row without the alternate background
    // and for an even row with it. Counting from 0, only row 1 of the three has it.
    auto* bg = rows[i]->GetComponent<UIRankItem>()->Bg.Get();
    ASSERT_TRUE(bg && bg->sprite);
    EXPECT_EQ(bg->sprite->path == "RankPanel/RankListBg", i % 2 == 1) << "row " << i;
  }

  ASSERT_TRUE(WaitFor([&] { return ShownRows(kPvpContent).size() == 2; }));
  auto pvp = ShownRows(kPvpContent);
  // The winner comes first: one victory in one duel.
  EXPECT_EQ(RowText(pvp[0], "TextWinRate"), "100.00%");
  EXPECT_EQ(TextOf("RankPanel/PVPRank/MyRank/TextNickname"), duel.a->self.nickname);
  EXPECT_EQ(TextOf("RankPanel/PVPRank/MyRank/TextFightnum"), "1");
  EXPECT_EQ(TextOf("RankPanel/PVPRank/MyRank/TextVictoryNum"), "1");
  EXPECT_EQ(TextOf("RankPanel/PVPRank/MyRank/TextRank"), "1");

  // Tabs.
  EXPECT_TRUE(Shown("RankPanel/EndlessRank"));
  Tap("RankPanel/BG/ButtonPVP");
  EXPECT_TRUE(Shown("RankPanel/PVPRank"));
  EXPECT_FALSE(Shown("RankPanel/EndlessRank"));
  EXPECT_EQ(Find("RankPanel/BG/ButtonPVP")->GetComponent<ui::Image>()->sprite->path,
            "RankPanel/PVPTitle_down");
  Tap("RankPanel/BG/ButtonEndless");
  EXPECT_TRUE(Shown("RankPanel/EndlessRank"));
  EXPECT_EQ(Find("RankPanel/BG/ButtonEndless")->GetComponent<ui::Image>()->sprite->path,
            "RankPanel/Endless_down");
  Tap("RankPanel/BG/Close");
  EXPECT_TRUE(Shown("MenuPanel"));
}

TEST_F(OnlineMenuTest, EmptyRankingsShowTheLocalOwnRows) {
  StartServer();
  ASSERT_FALSE(HasFatalFailure());
  OpenOnline(ApiHost(), ShareBase());  // no UID stored: "0" is sent
  ASSERT_FALSE(HasFatalFailure());
  UserData& user = UserData::Instance();
  // With nothing in the lists, the own rows must fall back on these figures: 2 victories in 3
  // duels read 66.67%, and a player not listed gets "30+" as the place.
  user.bestScore = 42;
  user.pvpCount = 3;
  user.pvpVictory = 2;
  Tap("MenuPanel/Roof/ButtonRank");
  // The two rankings answer in either order; the panel opens once both have.
  ASSERT_TRUE(WaitFor([&] {
    return Shown("RankPanel") && TextOf("RankPanel/PVPRank/MyRank/TextWinRate") == "66.67%";
  }));
  EXPECT_TRUE(ShownRows(kEndlessContent).empty());
  EXPECT_EQ(TextOf("RankPanel/EndlessRank/MyRank/TextUID"), "我");
  EXPECT_EQ(TextOf("RankPanel/EndlessRank/MyRank/TextScore"), "42");
  EXPECT_EQ(TextOf("RankPanel/EndlessRank/MyRank/Rank"), "30+");
  EXPECT_EQ(TextOf("RankPanel/PVPRank/MyRank/TextFightnum"), "3");
  EXPECT_EQ(TextOf("RankPanel/PVPRank/MyRank/TextRank"), "30+");
}

TEST(RankAccountId, StaysOnePathSegment) {
  // Letters, digits and the four marks - . _ ~ pass unchanged.
  EXPECT_EQ(GameClient::PathSegment("Ab9-._~"), "Ab9-._~");
  // The slashes, the question mark and the hash are escaped, so an odd account id cannot add path
  // segments or start a query or fragment. The dots stay, harmless inside one segment.
  EXPECT_EQ(GameClient::PathSegment("1/../x?y#z"), "1%2F..%2Fx%3Fy%23z");
  // Escaping works on bytes: this one character is three bytes in UTF-8 and becomes three escapes.
  EXPECT_EQ(GameClient::PathSegment("弓"), "%E5%BC%93");
}

TEST(WinRateText, TwoDecimalsInNumberFormat) {
  // The arguments are duels, then victories. Zero duels must give a plain zero, not the result of
  // a division by zero.
  EXPECT_EQ(UIStart::WinRateText(0, 0), "0.00%");
  EXPECT_EQ(UIStart::WinRateText(3, 2), "66.67%");
  EXPECT_EQ(UIStart::WinRateText(1, 1), "100.00%");
  // A server that counts more wins than duels still reads in number format.
  EXPECT_EQ(UIStart::WinRateText(1, 20), "2,000.00%");
}

TEST_F(OnlineMenuTest, NicknameChangesOnceAndRefusalsSayWhy) {
  StartServer();
  ASSERT_FALSE(HasFatalFailure());
  auto me = LoggedIn(), other = LoggedIn();
  OpenOnline(ApiHost(), ShareBase(), [&] { Prefs::SetString("UID", me->Uid()); });
  ASSERT_FALSE(HasFatalFailure());

  // A name another identity holds is refused with the server's reason.
  menu->ChangeNickName();
  ASSERT_TRUE(Shown("NickNamePanel"));
  // The same field is used through every opening of the dialog below. SetTextWithoutNotify fills
  // it without the change event; SetText is used where the counter under the field has to follow.
  auto* input = Find("NickNamePanel/InputField")->GetComponent<ui::InputField>();
  input->SetTextWithoutNotify("");
  Tap("NickNamePanel/Change");
  EXPECT_TRUE(Shown("NickNamePanel")) << "an empty name does nothing";
  input->SetTextWithoutNotify(other->self.nickname);
  Tap("NickNamePanel/Change");
  // The one rename is asked for once more before it is spent.
  ASSERT_TRUE(Shown("NickNameConfirmPanel"));
  EXPECT_EQ(TextOf("NickNameConfirmPanel/Text"),
            "昵称只能修改一次，\n确定改为“" + other->self.nickname + "”吗？");
  Tap("NickNameConfirmPanel/Confirm");
  EXPECT_FALSE(Shown("NickNamePanel"));
  // rfind with position 0 is a starts-with test. The reason after the prefix is worded by the
  // server, so the next check only asks that there is one.
  ASSERT_TRUE(
      WaitFor([&] { return MessageText().rfind("<color=red>昵称修改失败：</color>", 0) == 0; }));
  EXPECT_GT(MessageText().size(), std::string("<color=red>昵称修改失败：</color>").size());
  // A refusal must not use up the single rename.
  EXPECT_EQ(UserData::Instance().nicknameChange, 0);
  Tap("MessagePanel/ButtonOK");

  Tap("MenuPanel/Roof/nickName");
  ASSERT_TRUE(Shown("NickNamePanel"));
  EXPECT_EQ(input->text(), "") << "the dialog opens empty";
  EXPECT_EQ(TextOf("NickNamePanel/Count"), "0/12");
  // "Think again" keeps the rename unspent, the dialog and its name open.
  input->SetTextWithoutNotify("射手");
  Tap("NickNamePanel/Change");
  Tap("NickNameConfirmPanel/Back");
  EXPECT_FALSE(Shown("NickNameConfirmPanel"));
  EXPECT_TRUE(Shown("NickNamePanel"));
  game->Step();
  EXPECT_EQ(UserData::Instance().nicknameChange, 0);

  // Twelve characters, though 36 bytes in UTF-8: the counter and its limit go by characters.
  input->SetText("一二三四五六七八九十甲乙");
  EXPECT_EQ(TextOf("NickNamePanel/Count"), "12/12（已达字数上限）");
  // Cleared without an event, so the counter still reads 12/12 until the SetText below brings it
  // to 3/12.
  input->SetTextWithoutNotify("");
  input->SetText("神射手");
  EXPECT_EQ(TextOf("NickNamePanel/Count"), "3/12");
  Tap("NickNamePanel/Change");
  Tap("NickNameConfirmPanel/Confirm");
  // The stored name changes only once the server has accepted it, so this is what the test waits
  // for; the label, the spent rename and the message are checked after it.
  ASSERT_TRUE(WaitFor([&] { return Prefs::GetString("NICKNAME", "") == "神射手"; }));
  EXPECT_EQ(TextOf("MenuPanel/Roof/nickName/Text"), "神射手");
  EXPECT_EQ(UserData::Instance().nicknameChange, 1);
  EXPECT_EQ(MessageText(), "<color=#FF8C00>昵称修改成功！</color>");
  Tap("MessagePanel/ButtonOK");

  // The ranking finds the new name.
  PostScore(*me, 50);
  Tap("MenuPanel/Roof/ButtonRank");
  ASSERT_TRUE(WaitFor([&] { return TextOf("RankPanel/EndlessRank/MyRank/TextUID") == "神射手"; }));
  Tap("RankPanel/BG/Close");

  // A second change is refused before anything is sent.
  Tap("MenuPanel/Roof/nickName");
  // Checked straight after the tap with no waiting, which is only possible because the refusal is
  // decided locally.
  EXPECT_EQ(MessageText(), "<color=red>昵称只能修改一次的哦</color>");
  EXPECT_FALSE(Shown("NickNamePanel"));
}

TEST_F(OnlineMenuTest, ShareRewardsFiftyCoinsOnceADay) {
  StartServer();
  ASSERT_FALSE(HasFatalFailure());
  OpenOnline(ApiHost(), ShareBase(), [] { LoginData::GetInstance().userID = 123456; });
  ASSERT_FALSE(HasFatalFailure());
  UserData::Instance().coins = 10;
  Tap("MenuPanel/ButtonShare");
  ASSERT_TRUE(WaitForMessage("<color=#FF8C00>分享成功,获得50金币</color>"));
  // 10 coins plus the reward of 50.
  EXPECT_EQ(UserData::Instance().coins, 60);
  EXPECT_EQ(Prefs::GetInt("Coins", 0), 60) << "share coins are saved when credited";
  Tap("MessagePanel/ButtonOK");

  Tap("MenuPanel/ButtonShare");
  ASSERT_TRUE(WaitForMessage("<color=red>已达今日分享上限，无法继续获得金币</color>"));
  EXPECT_EQ(UserData::Instance().coins, 60);
  // The refusal for the day also leaves this mark in the menu's own counter.
  EXPECT_EQ(menu->ShareTimes, -1);
}

TEST_F(OnlineMenuTest, EmptyShareServiceBaseIsANetworkFailure) {
  OpenOnline("127.0.0.1:9", "", [] { LoginData::GetInstance().userID = 123456; });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(menu->ShareTimesURL, "findUserTodayShareInfo");
  UserData::Instance().coins = 10;
  Tap("MenuPanel/ButtonShare");
  ASSERT_TRUE(WaitForMessage("<color=red>请求失败,请检查你的网络。</color>"));
  // A failed request must leave the balance as it was.
  EXPECT_EQ(UserData::Instance().coins, 10);
}

// ---- replies a correct server never sends -------------------------------------------

TEST_F(OnlineMenuTest, RankingErrorRepliesAndUnreadableReplies) {
  // Opening the ranking sends two requests, and the peer gives both the same reply, so each case
  // makes both of them fail.
  ScriptedPeer peer;
  OpenOnline(peer.host(), "http://" + peer.host() + "/share/");
  ASSERT_FALSE(HasFatalFailure());
  // An error code shows a fixed text followed by the server's `msg`. In the second case each "<"
  // of that text has become a full-width "＜", so the colour tag is displayed and not applied.
  // Replies that cannot be parsed, or whose score is not a number, show the reader's own complaint
  // instead.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {R"({"code":500,"msg":"x","data":{"rankList":[]}})",
       "<color=red>服务器连接异常，请求排行榜失败</color>。x"},
      {R"({"code":500,"msg":"<color=green>x</color>","data":null})",
       "<color=red>服务器连接异常，请求排行榜失败</color>。＜color=green>x＜/color>"},
      {"<html>busy</html>", "the reply is not JSON==1"},
      // Nested past the readers' limit: refused while parsing, never walked.
      {std::string(100, '[') + std::string(100, ']'), "the reply is not JSON==1"},
      {R"({"code":200,"msg":"success","data":{"rankList":[{"nickname":"a","score":"x","pkCount":1,"pkVictory":1,"pkWin":"1"}]}})",
       "\"score\" is not a whole number==1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    peer.Reply(c.body);
    Tap("MenuPanel/Roof/ButtonRank");
    EXPECT_TRUE(WaitForMessage(c.message)) << MessageText();
    EXPECT_FALSE(Shown("RankPanel"));
    // The button has to be usable again after a failure, and the next case depends on it.
    EXPECT_TRUE(Find("MenuPanel/Roof/ButtonRank")->GetComponent<ui::Button>()->interactable);
    Tap("MessagePanel/ButtonOK");
    // Both requests answer; let the second one's message come and go too.
    WaitFor([&] { return Shown("MessagePanel"); }, 2.0);
    // The second failure may bring its own dialog or none, so it is closed only if it appeared.
    // Left open, it could be taken for the next case's message.
    if (Shown("MessagePanel")) Tap("MessagePanel/ButtonOK");
  }
  // The 0 takes the place of the missing UID. The space at the end closes the path, so a longer
  // number such as 300 would not match.
  EXPECT_NE(peer.lastRequest().find("GET /game-api/api/rank/pk/0/30 "), std::string::npos);
}

TEST_F(OnlineMenuTest, NamesWithMarkupShowAsWritten) {
  ScriptedPeer peer;
  peer.Reply(
      R"({"code":200,"msg":"success","data":{"rankList":[)"
      R"({"nickname":"<color=red>evil</color>","score":"12","pkCount":"3","pkVictory":1,"pkWin":"33.33"}]}})");
  // The stored name equals the one in the reply. The reply's row carries no id, so the nickname is
  // all that can make it the player's own and give place 1 below.
  OpenOnline(peer.host(), "", [] { Prefs::SetString("NICKNAME", "<color=red>evil</color>"); });
  ASSERT_FALSE(HasFatalFailure());
  auto* label = Find("MenuPanel/Roof/nickName/Text")->GetComponent<ui::Text>();
  // With rich text off the label draws the tags as characters, so the name needs no rewriting and
  // `text` keeps it exactly.
  EXPECT_FALSE(label->supportRichText);
  EXPECT_EQ(label->text, "<color=red>evil</color>");
  Tap("MenuPanel/Roof/ButtonRank");
  ASSERT_TRUE(WaitFor([&] {
    return TextOf("RankPanel/EndlessRank/MyRank/Rank") == "1" &&
           TextOf("RankPanel/PVPRank/MyRank/TextRank") == "1";
  }));
  for (const char* path :
       {"RankPanel/EndlessRank/MyRank/TextUID", "RankPanel/PVPRank/MyRank/TextNickname"}) {
    auto* own = Find(path)->GetComponent<ui::Text>();
    EXPECT_EQ(own->text, "<color=red>evil</color>") << path;
    EXPECT_FALSE(own->supportRichText) << path;
  }
  Transform* name = ShownRows(kEndlessContent)[0]->transform()->Find("TextUID");
  EXPECT_FALSE(name->gameObject()->GetComponent<ui::Text>()->supportRichText);
  EXPECT_EQ(RowText(ShownRows(kPvpContent)[0], "TextFight"), "3") << "a numeric text reads";
  EXPECT_EQ(TextOf("RankPanel/PVPRank/MyRank/TextWinRate"), "33.33%");
}

TEST_F(OnlineMenuTest, RenameRefusedWithoutAReason) {
  ScriptedPeer peer;
  // With an empty `msg` the message is the bare sentence, without the colon that introduces a
  // reason.
  peer.Reply(R"({"code":400,"msg":"","data":null})");
  OpenOnline(peer.host(), "");
  ASSERT_FALSE(HasFatalFailure());
  Prefs::SetString("NICKNAME", "old");
  menu->ChangeNickName();
  Find("NickNamePanel/InputField")->GetComponent<ui::InputField>()->SetTextWithoutNotify("new");
  Tap("NickNamePanel/Change");
  Tap("NickNameConfirmPanel/Confirm");
  ASSERT_TRUE(WaitForMessage("<color=red>昵称修改失败</color>"));
  // Neither the stored name nor the single rename may change when the server says no.
  EXPECT_EQ(Prefs::GetString("NICKNAME", ""), "old");
  EXPECT_EQ(UserData::Instance().nicknameChange, 0);
  EXPECT_NE(peer.lastRequest().find("clientId=&nickname=new"), std::string::npos)
      << "no UID stored: an empty clientId";
}

TEST_F(OnlineMenuTest, AServerThatNeverAnswersGetsTheWatchdogsTextOnce) {
  ScriptedPeer peer;
  peer.Hold();
  OpenOnline(peer.host(), "");
  ASSERT_FALSE(HasFatalFailure());
  Tap("MenuPanel/Roof/ButtonRank");
  // Read after the tap, when the request is already under way, so the check below allows a tenth
  // of a second less than the full wait.
  const double started = Time::State().unscaledTime;
  ASSERT_TRUE(WaitFor([&] { return Shown("MessagePanel"); }, 60.0));
  EXPECT_GE(Time::State().unscaledTime - started, 9.9) << "the watchdog waits 10 s";
  EXPECT_EQ(MessageText(), "<color=red>请求排行榜失败，服务器无响应。</color>。");
  EXPECT_TRUE(Shown("MenuPanel"));
  Tap("MessagePanel/ButtonOK");

  // The late replies are dropped: no second message, no panel.
  peer.Reply(R"({"code":200,"msg":"success","data":{"rankList":[]}})");
  // The body is changed before the release. The request being held already has its copy of "{}",
  // so this one goes to a request read afterwards.
  peer.Release();
  // Reaching 2 means the second request has been read, not that its reply has arrived, so the test
  // keeps stepping after this.
  ASSERT_TRUE(WaitFor([&] { return peer.requests() == 2; }));
  game->StepSeconds(1.0f);
  // The replies travel in real time while StepSeconds moves the game's clock, so these 20 frames
  // with 10 ms pauses give the sockets about 0.2 s to deliver.
  for (int i = 0; i < 20; ++i) {
    game->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Shown("MessagePanel"));
  EXPECT_FALSE(Shown("RankPanel"));
}

// ---- gifts ----------------------------------------------------------------------------

TEST_F(OnlineMenuTest, GiftsGrantTheirCoinsAndTheFirstCoolsDown) {
  OpenOnline("127.0.0.1:9", "");
  ASSERT_FALSE(HasFatalFailure());
  UserData& user = UserData::Instance();
  user.coins = 0;
  Tap("MenuPanel/leftMiddle/GoldGift1/ButtonGoldGift1");
  ASSERT_TRUE(Shown("GetGoldGift1Panel"));
  Tap("GetGoldGift1Panel/Sure");
  EXPECT_EQ(user.coins, 20);
  EXPECT_EQ(CoinBar(), 20);
  EXPECT_FALSE(Shown("GetGoldGift1Panel"));
  game->StepSeconds(1.0f);
  // One second into a wait of 600 seconds.
  EXPECT_EQ(TextOf("MenuPanel/leftMiddle/GoldGift1/CoolingText"), "09:59");
  Tap("MenuPanel/leftMiddle/GoldGift1/ButtonGoldGift1");
  EXPECT_FALSE(Shown("GetGoldGift1Panel")) << "inert while cooling down";
  // With the second already spent this passes the end of the wait, which brings back the label and
  // frees the button.
  game->StepSeconds(600.0f);
  EXPECT_EQ(TextOf("MenuPanel/leftMiddle/GoldGift1/CoolingText"), "金币礼包");
  EXPECT_EQ(menu->TotalCoolingTime, 0);
  Tap("MenuPanel/leftMiddle/GoldGift1/ButtonGoldGift1");
  ASSERT_TRUE(Shown("GetGoldGift1Panel"));
  Tap("GetGoldGift1Panel/addGold/ButtonAddGold");
  EXPECT_EQ(user.coins, 60) << "the advertisement's 40, at once off Android";
  EXPECT_EQ(CoinBar(), 60);
  // Taking the gift through the advertisement starts the full wait again, just as the free claim
  // does.
  EXPECT_EQ(menu->TotalCoolingTime, 600);

  // The second gift's advertisement reward lands here when no sign-in view is open.
  Tap("MenuPanel/leftMiddle/GoldGift2/ButtonGoldGift2");
  ASSERT_TRUE(Shown("GetGoldGift2Panel"));
  Tap("GetGoldGift2Panel/Sure");
  // 60 plus the second gift's 20; the next line checks that the new balance was also saved.
  EXPECT_EQ(user.coins, 80);
  EXPECT_EQ(Prefs::GetInt("Coins", 0), 80);
  EXPECT_FALSE(Shown("GetGoldGift2Panel"));
}

// The gift's advertisement reward arrives only after the free claim: both pay, and the
// count-down still runs one second a second. A purchase from the promotion pop-up,
// which has no screen of its own, shows in the coin bar too.
TEST_F(OnlineMenuTest, ALateGiftRewardAndAPromotionPurchaseShowInTheCoinBar) {
  OpenOnline("127.0.0.1:9", "");
  ASSERT_FALSE(HasFatalFailure());
  UserData& user = UserData::Instance();
  user.coins = 0;
  Tap("MenuPanel/leftMiddle/GoldGift1/ButtonGoldGift1");
  Tap("GetGoldGift1Panel/Sure");
  // The free claim has already paid 20, so the advertisement's 40 brings the balance to 60.
  SDK::GameADshowAddGold(8);  // granted at once off Android
  EXPECT_EQ(user.coins, 60);
  EXPECT_EQ(CoinBar(), 60);
  game->StepSeconds(10.0f);
  // 600 less 10 seconds. Were the second reward to set a second count-down going beside the first,
  // the time would fall twice as fast and read 09:40.
  EXPECT_EQ(TextOf("MenuPanel/leftMiddle/GoldGift1/CoolingText"), "09:50");

  SDK::Pay(5, nullptr);  // the promotion pop-up's purchase
  // The purchase adds 100 to the 60.
  EXPECT_EQ(user.coins, 160);
  EXPECT_EQ(CoinBar(), 160);
}

}  // namespace
}  // namespace qv::game
