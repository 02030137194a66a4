// The message channel against a scripted peer on 127.0.0.1: framing, one message
// per step, a character split across reads, the line cap, the server closing, and
// sends while disconnected; the dispatch rule the owners share, by table.
#include "game/net/tcp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "game/net/channel_owner.h"
#include "tests/engine/net/loopback_server.h"
#include "tests/game/net/scripted_peer.h"

namespace qv::game {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using testing::SharedLog;

constexpr auto kLimit = 20s;  // only keeps a broken build from hanging

// Polls in wall time, because connects, reads and closes finish on the channel's network thread.
// The condition is tested before the deadline, so one that already holds returns true without a
// sleep. A timeout gives false, which the callers' ASSERT_TRUE turns into an ended test.
bool WaitUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Server handlers end with this to keep their side open, since returning from the handler ends the
// connection. The read that meets the close sets `ec` and reports 0 bytes, so the append after it
// adds nothing.
void ReadUntilClosed(asio::ip::tcp::socket& s, std::string* into = nullptr) {
  char buf[4096];
  std::error_code ec;
  while (!ec) {
    std::size_t n = s.read_some(asio::buffer(buf), ec);
    if (into) into->append(buf, n);
  }
}

// A channel connected to `port`, its lines collected in `lines`.
struct Client {
  Net::TCPSocket channel;
  std::vector<std::string> lines;
  // Atomic because the connect completion sets it on the network thread while Up() polls it on the
  // test's thread. `lines` needs no such care: it grows inside Update, which the tests call
  // themselves.
  std::atomic<bool> connected{false};

  explicit Client(std::uint16_t port) {
    // Set before Connect, so the handler is in place before any line can arrive.
    channel.onRecv = [this](const std::string& s) { lines.push_back(s); };
    channel.Connect("127.0.0.1", port, [this] { connected = true; });
  }
  bool Up() {
    return WaitUntil([this] { return connected.load(); });
  }
  // Steps (Update calls) until a line arrives.
  bool StepUntilLine() {
    // Waits for growth past the present count, so it also works when earlier lines are still in
    // the list. Polling stops at the first Update that delivers, which lets a test see exactly
    // what that one step handed over.
    std::size_t before = lines.size();
    return WaitUntil([&] {
      channel.Update();
      return lines.size() > before;
    });
  }
};

TEST(MessageChannel, TwoMessagesInOneReadComeOnTwoSteps) {
  LoopbackServer server([](asio::ip::tcp::socket& s) {
    // One write carries both messages, so the second is already buffered when the first is
    // delivered and has to wait for the next Update.
    asio::write(s, asio::buffer(std::string("{\"msgId\":1,\"UID\":\"a\"}\n{\"msgId\":2}\n")));
    ReadUntilClosed(s);
  });
  Client c(server.port);
  ASSERT_TRUE(c.Up());
  ASSERT_TRUE(c.StepUntilLine());
  EXPECT_EQ(c.lines, std::vector<std::string>{"{\"msgId\":1,\"UID\":\"a\"}"});
  c.channel.Update();
  EXPECT_EQ(c.lines, (std::vector<std::string>{"{\"msgId\":1,\"UID\":\"a\"}", "{\"msgId\":2}"}));
  // A third step finds nothing buffered, and the handler must not be called again with an old
  // line.
  c.channel.Update();
  EXPECT_EQ(c.lines.size(), 2u);
}

TEST(MessageChannel, ACharacterSplitAcrossReadsArrivesOnceAndWhole) {
  const std::string line = "{\"msgId\":2,\"UID\":\"7\",\"nickname\":\"神箭手\"}";
  // find gives the index of the character's first byte; adding 1 leaves that byte in the first
  // part and the other two in the second.
  const std::size_t cut = line.find("箭") + 1;  // inside the character's three bytes
  std::promise<void> firstPartSeen;
  auto goOn = firstPartSeen.get_future();
  LoopbackServer server([&](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(line.substr(0, cut)));
    // Holds the second part back until the test has stepped the channel with half a character in
    // its buffer.
    goOn.wait_for(kLimit);
    asio::write(s, asio::buffer(line.substr(cut) + "\n"));
    ReadUntilClosed(s);
  });
  Client c(server.port);
  ASSERT_TRUE(c.Up());
  // Pending counts the bytes of the unfinished line. Without this wait the Update below might run
  // before anything had arrived, and the empty list would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return c.channel.Pending() == cut; }));
  c.channel.Update();
  EXPECT_TRUE(c.lines.empty());
  firstPartSeen.set_value();
  ASSERT_TRUE(c.StepUntilLine());
  EXPECT_EQ(c.lines, std::vector<std::string>{line});
  c.channel.Update();
  EXPECT_EQ(c.lines.size(), 1u);
}

TEST(MessageChannel, EmptyAndCrLfLinesAreConsumedWithoutAHandler) {
  LoopbackServer server([](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(std::string(
                       "\n{\"msgId\":1,\"UID\":\"x\"}\r\n{\"msgId\":1,\"UID\":\"y\"}\n")));
    ReadUntilClosed(s);
  });
  Client c(server.port);
  std::vector<std::string> handled;
  std::vector<Net::MessageHandler> handlers(3);
  handlers[1] = [&](const nlohmann::json& jd) {
    handled.push_back(jd.at("UID").get<std::string>());
  };
  // Replaces the handler the constructor installed. No Update has run yet, so no line can have
  // gone to the old one.
  c.channel.onRecv = [&](const std::string& s) {
    c.lines.push_back(s);
    Net::Dispatch(s, handlers, "test");
  };
  ASSERT_TRUE(c.Up());
  // The empty line takes its step and reaches nobody; the CR LF line is handed
  // over but fails the closing-brace test.
  ASSERT_TRUE(c.StepUntilLine());
  // LF alone ends a line: the CR stays on as its last character, so Dispatch sees a text that does
  // not end in a brace. That is why only "y" shows up in `handled` below.
  EXPECT_EQ(c.lines, std::vector<std::string>{"{\"msgId\":1,\"UID\":\"x\"}\r"});
  c.channel.Update();
  EXPECT_EQ(handled, std::vector<std::string>{"y"});
}

TEST(MessageChannel, TheServerClosingMidLineDisconnectsAndDeliversNothing) {
  LoopbackServer server([](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(std::string("{\"msgId\":2}\n{\"msgId\":1,")));
  });
  SharedLog log;
  Client c(server.port);
  ASSERT_TRUE(c.Up());
  // Waits for the disconnect before the first Update, so the line collected below was read from a
  // channel that was already down.
  ASSERT_TRUE(WaitUntil([&] { return !c.channel.IsConnected(); }));
  for (int i = 0; i < 5; ++i) c.channel.Update();
  // The complete line before the close is still there to read; the torn one never comes.
  EXPECT_EQ(c.lines, std::vector<std::string>{"{\"msgId\":2}"});
  EXPECT_TRUE(log.Contains("the server closed the connection"));
  c.channel.Send("{\"msgId\":9}");  // skipped, no crash
}

TEST(MessageChannel, ALineAtTheCapPassesAndOnePastItClosesTheChannel) {
  const std::string head = "{\"msgId\":1,\"UID\":\"";
  // The filler is the cap less the head and the two closing characters: the head is 18 bytes, so
  // kMaxLine - 20 letters make the line exactly kMaxLine long. The LF sent after it is not
  // counted.
  const std::string atCap =
      head + std::string(Net::TCPSocket::kMaxLine - head.size() - 2, 'u') + "\"}";
  ASSERT_EQ(atCap.size(), Net::TCPSocket::kMaxLine);
  std::promise<void> firstRead;
  auto goOn = firstRead.get_future();
  LoopbackServer server([&](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(atCap + "\n"));
    // The flood waits until the long line has been taken, so the bytes that break the cap are the
    // flood's own.
    goOn.wait_for(kLimit);
    std::string flood(Net::TCPSocket::kMaxLine + 1, 'x');
    std::error_code ec;
    // The channel may close while this is still being written. The error code overload keeps that
    // from throwing on the server's thread.
    asio::write(s, asio::buffer(flood), ec);
    ReadUntilClosed(s);
  });
  SharedLog log;
  Client c(server.port);
  ASSERT_TRUE(c.Up());
  ASSERT_TRUE(c.StepUntilLine());
  EXPECT_EQ(c.lines.front(), atCap);
  firstRead.set_value();
  ASSERT_TRUE(WaitUntil([&] { return !c.channel.IsConnected(); }));
  EXPECT_TRUE(log.Contains("without LF; closing", LogLevel::Error));
  c.channel.Update();
  EXPECT_EQ(c.lines.size(), 1u);
}

// A server that sends faster than the owner takes lines must not make the channel
// buffer without end: at its caps (set small here) the channel still holds; one
// line or byte past either, received and not yet read, closes it.
TEST(MessageChannel, UnreadLinesOrBytesPastTheirCapsCloseTheChannel) {
  const std::string line = "{\"msgId\":10,\"timer\":9}\n";  // 23 bytes
  struct Case {
    const char* what;
    int maxLines, maxBytes;
    int atCap, overCap;  // lines sent unread
  };
  // Each row can reach just one of its caps. Five lines are 115 bytes, far below 1 << 20, so the
  // sixth breaks the line cap; four lines are 92 bytes, exactly 4 * 23, so the fifth, at 115,
  // breaks the byte cap while 1000 lines are still far off.
  const Case cases[] = {
      {"lines", 5, 1 << 20, 5, 6},
      {"bytes", 1000, 4 * 23, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config::Set("net.channelMaxPendingLines", c.maxLines);
    Config::Set("net.channelMaxPendingBytes", c.maxBytes);
    std::promise<void> drained;
    auto goOn = drained.get_future();
    LoopbackServer server([&](asio::ip::tcp::socket& s) {
      std::string burst;
      for (int i = 0; i < c.atCap; ++i) burst += line;
      asio::write(s, asio::buffer(burst));
      goOn.wait_for(kLimit);
      burst.clear();
      for (int i = 0; i < c.overCap; ++i) burst += line;
      std::error_code ec;
      asio::write(s, asio::buffer(burst), ec);
      ReadUntilClosed(s);
    });
    SharedLog log;
    Client client(server.port);
    ASSERT_TRUE(client.Up());
    // Waits for the whole burst, 5 * 23 = 115 or 4 * 23 = 92 bytes, with no Update in between. The
    // check that follows therefore sees the channel exactly at its cap.
    ASSERT_TRUE(WaitUntil([&] { return client.channel.ReceivedBytes() == c.atCap * line.size(); }));
    EXPECT_TRUE(client.channel.IsConnected()) << "at the caps";
    for (int i = 0; i < c.atCap; ++i) client.channel.Update();
    EXPECT_EQ(client.lines.size(), std::size_t(c.atCap));
    drained.set_value();
    // Read lines no longer count: only the second burst, unread, is over a cap.
    ASSERT_TRUE(WaitUntil([&] { return !client.channel.IsConnected(); }));
    EXPECT_TRUE(log.Contains("not yet read; closing", LogLevel::Error));
  }
  // The settings outlive the test, so the small caps are removed before other tests open channels.
  Config::Clear();
}

TEST(MessageChannel, SendsWhileDisconnectedAreSkipped) {
  std::promise<std::string> received;
  LoopbackServer server([&](asio::ip::tcp::socket& s) {
    std::string all;
    ReadUntilClosed(s, &all);
    received.set_value(all);
  });
  {
    Net::TCPSocket channel;
    channel.Send("{\"msgId\":1}");  // before the connection: dropped
    std::atomic<bool> up{false};
    // The connect completion sends on the network thread, as the owners' do.
    channel.Connect("127.0.0.1", server.port, [&] {
      // Sent before `up` is set, so this line is on its way before the test's thread can send
      // message 9; the expected text relies on that order.
      channel.Send("{\"msgId\":2,\"UID\":\"a\"}");
      up = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return up.load(); }));
    channel.Send("{\"msgId\":9,\"UID\":\"a\",\"score\":3}");
    // Comes straight after a Send whose line is expected at the server, so closing must not
    // discard what was already handed over. The close also ends the server's read and lets it
    // publish what it got.
    channel.Close();
    channel.Send("{\"msgId\":8}");  // after the close: dropped
  }
  auto all = received.get_future();
  ASSERT_EQ(all.wait_for(kLimit), std::future_status::ready);
  // Compares the raw bytes: Send adds one LF to each message, and neither 1 nor 8 was kept for
  // later.
  EXPECT_EQ(all.get(), "{\"msgId\":2,\"UID\":\"a\"}\n{\"msgId\":9,\"UID\":\"a\",\"score\":3}\n");
}

TEST(MessageDispatch, TheSharedRule) {
  struct Case {
    const char* what;
    std::string line;
    std::size_t slots;  // endless 10, duel 12, guide 3
    int expectHandled;  // the msgId handled, or -1
    bool expectError;
  };
  // Three outcomes are told apart. Text not enclosed in braces is passed over quietly, and so is
  // an id with no handler: 10 slots cover ids 0 to 9, so 10 is skipped there, as 12 is with 12
  // slots. A missing, negative or non-integer id, JSON that does not parse and a handler that
  // throws are logged as errors.
  const Case cases[] = {
      {"login reply", R"({"msgId":2,"UID":"5","nickname":"n"})", 10, 2, false},
      {"empty line", "", 10, -1, false},
      {"CR LF line", "{\"msgId\":2}\r", 10, -1, false},
      {"not an object", "[1,2]", 10, -1, false},
      {"string msgId", R"({"msgId":"2","UID":"5"})", 10, -1, true},
      {"fractional msgId", R"({"msgId":2.5})", 10, -1, true},
      {"no msgId", R"({"UID":"5"})", 10, -1, true},
      {"negative msgId", R"({"msgId":-1})", 10, -1, true},
      {"bad JSON", R"({"msgId":2,})", 10, -1, true},
      {"round timer at the endless mode", R"({"msgId":10,"timer":5})", 10, -1, false},
      {"12 at the duel", R"({"msgId":12})", 12, -1, false},
      {"empty slot", R"({"msgId":3})", 10, -1, false},
      {"handler fails", R"({"msgId":1})", 10, -1, true},
      {"nested past the reader's limit",
       R"({"msgId":2,"UID":"5","x":)" + std::string(65, '[') + std::string(65, ']') + "}", 10, -1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int handled = -1;
    std::vector<Net::MessageHandler> handlers(c.slots);
    for (int id : {1, 2, 9, 10, 11})
      if (std::size_t(id) < c.slots)
        handlers[size_t(id)] = [&handled, id](const nlohmann::json& jd) {
          (void)Net::Text(jd, "UID");  // throws without it
          // Set after the UID is read, so a handler that throws leaves -1. The "handler fails" row
          // depends on this.
          handled = id;
        };
    // A new capture for each case keeps one row's errors out of the next. Dispatch runs on this
    // thread, so the locking SharedLog is not needed.
    LogCapture log;
    Net::Dispatch(c.line, handlers, "owner");
    EXPECT_EQ(handled, c.expectHandled);
    bool error = false;
    for (const auto& e : log.Entries()) error = error || e.level == LogLevel::Error;
    EXPECT_EQ(error, c.expectError);
  }
}

// Compares text, because comparing parsed JSON would not notice the order. A default
// nlohmann::json object writes its keys sorted, which would put "UID" before "msgId".
TEST(MessageDispatch, LoginMessagesKeepTheirFieldOrder) {
  EXPECT_EQ(Net::RequestIdMessage(), R"({"msgId":1})");
  EXPECT_EQ(Net::LoginMessage("1234"), R"({"msgId":2,"UID":"1234"})");
  EXPECT_EQ(Net::PostScoreMessage("1234", 20), R"({"msgId":9,"UID":"1234","score":20})");
  // An id sent as a number is read as its decimal text, so 77 and "77" are the same id to the
  // owners.
  nlohmann::json numeric = {{"UID", 77}};
  EXPECT_EQ(Net::Text(numeric, "UID"), "77");
}

// Masking works on the text and leaves the rest as it was, spaces included. An escaped quote does
// not end the id, a number becomes the quoted mask, and an id without its closing quote is masked
// to the end of the line, so a torn message does not print part of it.
TEST(MessageDispatch, LogLinesMaskTheId) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"msgId":2,"UID":"a1b2","nickname":"n"})", R"({"msgId":2,"UID":"***","nickname":"n"})"},
      {R"({"msgId":1, "UID" : "q\"uo\\"})", R"({"msgId":1, "UID" : "***"})"},
      {R"({"msgId":1,"UID":12345})", R"({"msgId":1,"UID":"***"})"},
      {R"({"msgId":1,"UID":"unterminated)", R"({"msgId":1,"UID":"***")"},
      {R"({"msgId":9,"state":1})", R"({"msgId":9,"state":1})"},
  };
  for (const auto& [line, logged] : cases) EXPECT_EQ(Net::ForLog(line), logged) << line;
}

}  // namespace
}  // namespace qv::game
