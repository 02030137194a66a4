#include "engine/net/tcp_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/engine/net/loopback_server.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

constexpr auto kLimit = 20s;  // only keeps a broken build from hanging

// Keeps a server handler, and so its connection, alive until the other side closes or the server's
// destructor shuts the connection down. The data read is thrown away; the error_code overload ends
// the loop without an exception.
void ReadUntilClosed(asio::ip::tcp::socket& s) {
  char buf[4096];
  std::error_code ec;
  while (!ec) s.read_some(asio::buffer(buf), ec);
}

// Connects and waits for the callback; returns its error.
std::error_code ConnectNow(TcpSocket& socket, std::uint16_t port) {
  // The promise turns the callback into a blocking call. Success is a default error_code, which
  // converts to false, so callers write ASSERT_FALSE for a connect that must work.
  std::promise<std::error_code> done;
  auto result = done.get_future();
  socket.Connect("127.0.0.1", port, [&](std::error_code ec) { done.set_value(ec); });
  if (result.wait_for(kLimit) != std::future_status::ready)
    return std::make_error_code(std::errc::timed_out);
  return result.get();
}

// Port 0 lets the system pick a free port. The acceptor is destroyed on return, so the number
// handed back has no listener behind it.
std::uint16_t ClosedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

TEST(TcpSocket, ReceivesAMessageSplitAcrossReadsThenTheEndOfStream) {
  std::promise<void> firstRead;
  // Set by the client's first completed read. Without this handshake both writes could arrive in
  // one read and the test would not exercise a split message.
  auto firstReadSeen = firstRead.get_future();
  LoopbackServer server([&](asio::ip::tcp::socket& s) {
    asio::write(s, asio::buffer(std::string("{\"msgId\":1,")));
    // The rest goes out only after the client has read the first part.
    firstReadSeen.wait_for(kLimit);
    // After this write the handler returns and the server drops the connection, which is the end
    // of stream the client expects below.
    asio::write(s, asio::buffer(std::string("\"UID\":\"弓\"}\n")));
  });

  TcpSocket socket;
  ASSERT_FALSE(ConnectNow(socket, server.port));
  EXPECT_TRUE(socket.IsConnected());

  char buffer[64];
  std::vector<std::string> chunks;  // network thread only until `ended` is set
  std::promise<std::error_code> ended;
  // Each successful read starts the next one from inside its own callback, so there is one receive
  // outstanding at a time and `buffer` can be reused. An error ends the chain.
  std::function<void()> next = [&] {
    socket.Receive(buffer, sizeof buffer, [&](std::error_code ec, std::size_t n) {
      if (ec) {
        EXPECT_EQ(n, 0u);
        ended.set_value(ec);
        return;
      }
      chunks.emplace_back(buffer, n);
      // Only the first chunk may do this, since setting a promise twice throws.
      if (chunks.size() == 1) firstRead.set_value();
      next();
    });
  };
  next();

  auto end = ended.get_future();
  ASSERT_EQ(end.wait_for(kLimit), std::future_status::ready);
  EXPECT_TRUE(TcpSocket::IsEndOfStream(end.get()));
  EXPECT_FALSE(socket.IsConnected());
  // TCP may split the data further, so the count is a lower bound and the joined text is what must
  // match exactly.
  EXPECT_GE(chunks.size(), 2u);
  std::string joined;
  for (auto& c : chunks) joined += c;
  EXPECT_EQ(joined, "{\"msgId\":1,\"UID\":\"弓\"}\n");
}

TEST(TcpSocket, SendsFromTwoThreadsArriveWholeAndInCallOrder) {
  constexpr int kThreads = 2, kMessages = 40;
  // Sizes up to ~150 KB so that writes go out in several pieces.
  auto message = [](int t, int i) {
    // The payload length jumps around with i: 18 gives 142543 letters, 19 gives 462. Short
    // messages queued behind long ones would expose reordering, and the letter, a or b, shows
    // bytes mixed between threads.
    return std::to_string(t) + " " + std::to_string(i) + " " +
           std::string((i * 7919) % 150000 + 1, static_cast<char>('a' + t)) + "\n";
  };
  // The exact byte count is needed twice: the server's read blocks until it has that many bytes,
  // and the send queue must be able to hold them all.
  std::size_t total = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kMessages; ++i) total += message(t, i).size();

  std::promise<std::string> received;
  LoopbackServer server([&](asio::ip::tcp::socket& s) {
    std::string data(total, '\0');
    asio::read(s, asio::buffer(data));
    received.set_value(data);
    // Holds the connection open while the client's last send callbacks are still due.
    ReadUntilClosed(s);
  });

  TcpSocket socket;
  socket.SetMaxSendQueueBytes(total);  // all of it may be queued at once
  ASSERT_FALSE(ConnectNow(socket, server.port));

  std::mutex mutex;
  std::map<int, std::vector<int>> completed;  // per thread, in callback order
  std::promise<void> allSent;
  int count = 0;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < kMessages; ++i)
        socket.Send(message(t, i), [&, t, i](std::error_code ec) {
          EXPECT_FALSE(ec) << ec.message();
          // Guards both `completed` and `count`; the test thread takes the same lock before it
          // checks the order.
          std::lock_guard lock(mutex);
          completed[t].push_back(i);
          if (++count == kThreads * kMessages) allSent.set_value();
        });
    });
  for (auto& s : senders) s.join();

  ASSERT_EQ(allSent.get_future().wait_for(kLimit), std::future_status::ready);
  auto data = received.get_future();
  ASSERT_EQ(data.wait_for(kLimit), std::future_status::ready);

  std::istringstream in(data.get());
  std::map<int, int> nextIndex;
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int t = -1, i = -1;
    std::string payload;
    // The payload holds no spaces, so three extractions take the whole line apart.
    fields >> t >> i >> payload;
    ASSERT_TRUE(t >= 0 && t < kThreads) << "line " << lines;
    // A new map entry starts at 0, so each thread's messages must come as 0, 1, 2 and so on. How
    // the two threads interleave is left open.
    EXPECT_EQ(i, nextIndex[t]++) << "thread " << t;
    // getline removed the newline, so the expected text drops its last character too.
    EXPECT_EQ(line, message(t, i).substr(0, message(t, i).size() - 1)) << "thread " << t;
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kMessages);
  std::lock_guard lock(mutex);
  for (int t = 0; t < kThreads; ++t) {
    std::vector<int> inOrder(kMessages);
    for (int i = 0; i < kMessages; ++i) inOrder[i] = i;
    EXPECT_EQ(completed[t], inOrder) << "thread " << t;
  }
}

TEST(TcpSocket, CloseEndsAPendingReceiveWithAnError) {
  LoopbackServer server(ReadUntilClosed);
  TcpSocket socket;
  ASSERT_FALSE(ConnectNow(socket, server.port));

  char buffer[16];
  std::promise<std::error_code> receive;
  // The server never writes, so this receive can end only through the Close that follows.
  socket.Receive(buffer, sizeof buffer,
                 [&](std::error_code ec, std::size_t) { receive.set_value(ec); });
  socket.Close();
  auto result = receive.get_future();
  ASSERT_EQ(result.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(result.get(), std::errc::operation_canceled);
  EXPECT_FALSE(socket.IsConnected());

  // A send on a closed socket still reports through its callback, with a different error from the
  // cancelled receive.
  std::promise<std::error_code> send;
  socket.Send("late\n", [&](std::error_code ec) { send.set_value(ec); });
  auto sent = send.get_future();
  ASSERT_EQ(sent.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(sent.get(), std::errc::not_connected);
  socket.Close();  // twice is fine
}

TEST(TcpSocket, DestroyingASocketDropsItsPendingCallbacksAndBuffer) {
  LoopbackServer server(ReadUntilClosed);
  std::atomic<bool> called{false};
  // On the heap so that it can be freed in the middle of the test, right after the socket.
  auto buffer = std::make_unique<char[]>(64);
  auto socket = std::make_unique<TcpSocket>();
  ASSERT_FALSE(ConnectNow(*socket, server.port));
  socket->Receive(buffer.get(), 64, [&](std::error_code, std::size_t) { called = true; });
  socket.reset();
  buffer.reset();  // ASan reports it if the receive could still write here

  // A round trip through the network thread, after the cancelled receive.
  TcpSocket other;
  ASSERT_FALSE(ConnectNow(other, server.port));
  EXPECT_FALSE(called);
}

TEST(TcpSocket, FailedConnectsReportAnError) {
  {
    TcpSocket socket;
    EXPECT_EQ(ConnectNow(socket, ClosedPort()), std::errc::connection_refused);
    EXPECT_FALSE(socket.IsConnected());
    // A failed connect uses the socket up: a second attempt on the same object reports a bad
    // descriptor, not another refusal.
    EXPECT_EQ(ConnectNow(socket, ClosedPort()), std::errc::bad_file_descriptor);
  }
  {
    // A listener whose queue is full drops further handshakes, so the
    // connect hangs until our timeout ends it.
    asio::io_context io;
    asio::ip::tcp::acceptor full(io, {asio::ip::make_address("127.0.0.1"), 0});
    // The acceptor's constructor already listens with the default backlog; listening again with 0
    // shrinks the queue.
    full.listen(0);
    // Raw non-blocking connects: they start the handshakes without waiting.
    std::vector<int> fillers;
    // Linux still queues one finished connection at backlog 0, so one filler takes that place and
    // the second makes sure it is taken.
    for (int i = 0; i < 2; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, full.local_endpoint().data(), full.local_endpoint().size());
      fillers.push_back(fd);
    }
    TcpSocket socket;
    socket.SetConnectTimeout(0.3);
    EXPECT_EQ(ConnectNow(socket, full.local_endpoint().port()), std::errc::timed_out);
    EXPECT_FALSE(socket.IsConnected());
    for (int fd : fillers) ::close(fd);
  }
  {
    LoopbackServer server(ReadUntilClosed);
    TcpSocket socket;
    ASSERT_FALSE(ConnectNow(socket, server.port));
    // The refused second connect must leave the first connection working.
    EXPECT_EQ(ConnectNow(socket, server.port), std::errc::already_connected);
    EXPECT_TRUE(socket.IsConnected());
  }
}

TEST(TcpSocket, HugeConnectTimeoutIsClampedNotOverflowed) {
  LoopbackServer server(ReadUntilClosed);
  // 1e10 seconds is 1e19 nanoseconds, above the signed 64-bit maximum of about 9.2e18, and 1e300
  // fits no integer type. An overflow could turn either into a timeout that expires at once.
  for (double seconds : {1e10, 1e300}) {
    SCOPED_TRACE(seconds);
    TcpSocket socket;
    socket.SetConnectTimeout(seconds);
    EXPECT_FALSE(ConnectNow(socket, server.port));
    EXPECT_TRUE(socket.IsConnected());
  }
  // The default is static and shared with the other tests, so it is put back at the end.
  double before = TcpSocket::DefaultConnectTimeout();
  TcpSocket::SetDefaultConnectTimeout(1e10);
  EXPECT_EQ(TcpSocket::DefaultConnectTimeout(), 24 * 60 * 60);
  TcpSocket::SetDefaultConnectTimeout(before);
}

TEST(TcpSocket, PeerThatNeverReadsGetsItsConnectionClosedAtTheQueueLimit) {
  // The peer accepts and then only waits; what we send piles up in the kernel, then here.
  std::promise<void> release;
  // Shared because the handler is stored in a std::function, which needs a copyable callable; a
  // plain future can only be moved.
  std::shared_future<void> released = release.get_future().share();
  LoopbackServer server([released](asio::ip::tcp::socket&) { released.wait(); });
  // Destroyed before the server, also when an ASSERT returns early. The server's destructor joins
  // its thread, and shutting down the connection would not wake a handler that waits on a future.
  struct Release {
    std::promise<void>& p;
    ~Release() { p.set_value(); }
  } releaseAtEnd{release};

  TcpSocket socket;
  // Room for four chunks of 64 KiB, while the loop may offer up to 256 MiB.
  socket.SetMaxSendQueueBytes(256 * 1024);
  ASSERT_FALSE(ConnectNow(socket, server.port));
  const std::string chunk(64 * 1024, 'x');
  std::promise<std::error_code> refused;
  std::atomic<bool> gotRefusal{false};
  std::atomic<int> canceled{0};
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  size_t queued = 0;
  // Far more than any loopback socket buffers, so the limit must be what stops it.
  while (socket.IsConnected() && queued < (size_t(256) << 20) &&
         std::chrono::steady_clock::now() < deadline) {
    socket.Send(chunk, [&](std::error_code ec) {
      // Several sends may be refused, but the promise can be set once; the exchange lets the first
      // one through.
      if (ec == std::errc::no_buffer_space && !gotRefusal.exchange(true))
        refused.set_value(ec);
      else if (ec == std::errc::operation_canceled)
        ++canceled;
    });
    queued += chunk.size();
  }
  auto result = refused.get_future();
  ASSERT_EQ(result.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(result.get(), std::errc::no_buffer_space);
  EXPECT_FALSE(socket.IsConnected());
  // What was still queued failed too, through its own callback.
  auto until = std::chrono::steady_clock::now() + kLimit;
  // Callbacks run on another thread, so the cancellations may trail the refusal.
  while (canceled == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  EXPECT_GT(canceled, 0);

  std::promise<std::error_code> late;
  socket.Send("late\n", [&](std::error_code ec) { late.set_value(ec); });
  auto lateResult = late.get_future();
  ASSERT_EQ(lateResult.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(lateResult.get(), std::errc::not_connected);
}

TEST(TcpSocket, ShutdownNetworkClosesSocketsAndTheThreadStartsAgain) {
  LoopbackServer server(ReadUntilClosed);
  std::atomic<bool> called{false};
  char buffer[16];
  TcpSocket socket;
  ASSERT_FALSE(ConnectNow(socket, server.port));
  socket.Receive(buffer, sizeof buffer, [&](std::error_code, std::size_t) { called = true; });

  TcpSocket::ShutdownNetwork();
  // The shutdown has closed the socket by the time it returns, so no wait is needed here.
  EXPECT_FALSE(socket.IsConnected());

  TcpSocket other;
  // Connecting a new socket is enough to bring the network thread back. The receive left pending
  // by the first socket must stay silent throughout.
  ASSERT_FALSE(ConnectNow(other, server.port));
  EXPECT_TRUE(other.IsConnected());
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace qv
