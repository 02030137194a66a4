#pragma once
// A game server stand-in on 127.0.0.1 for the channel owners' tests: it reads the
// client's lines, records them, and answers each with the lines `reply` gives
// (written as they are, so a test can send malformed ones). One connection at a
// time; a reply of "<close>" closes the connection.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "tests/engine/net/loopback_server.h"

namespace qv::game::testing {

class ScriptedPeer {
 public:
  using Reply = std::function<std::vector<std::string>(const std::string& line)>;

  explicit ScriptedPeer(Reply reply)
      : reply_(std::move(reply)), server_([this](asio::ip::tcp::socket& s) { Serve(s); }) {}

  std::uint16_t port() const { return server_.port; }

  /// Every line received so far, without LF, over all connections.
  std::vector<std::string> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int Connections() {
    std::lock_guard lock(mutex_);
    return connections_;
  }
  /// Connections the client has closed (or the peer, by "<close>").
  int Closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  void Serve(asio::ip::tcp::socket& s) {
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    asio::streambuf buffer;
    std::error_code ec;
    while (true) {
      std::size_t n = asio::read_until(s, buffer, '\n', ec);
      if (ec) break;
      std::string line(asio::buffers_begin(buffer.data()),
                       asio::buffers_begin(buffer.data()) + std::ptrdiff_t(n) - 1);
      buffer.consume(n);
      {
        std::lock_guard lock(mutex_);
        received_.push_back(line);
      }
      bool close = false;
      std::string out;
      for (const std::string& answer : reply_(line)) {
        if (answer == "<close>")
          close = true;
        else
          out += answer + "\n";
      }
      if (!out.empty()) asio::write(s, asio::buffer(out), ec);
      if (close || ec) break;
    }
    std::lock_guard lock(mutex_);
    ++closed_;
  }

  Reply reply_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  int connections_ = 0;
  int closed_ = 0;
  test::LoopbackServer server_;  // last: its thread uses the members above
};

/// The log as LogCapture keeps it, but safe to read while the network thread
/// writes to it (the channel logs from its completions).
class SharedLog {
 public:
  SharedLog() : level_(Log::MinLevel()) {
    Log::SetMinLevel(LogLevel::Debug);
    previous_ = Log::SetSink([this](const LogRecord& r) {
      std::lock_guard lock(mutex_);
      lines_.push_back({r.level, std::string(r.message)});
    });
  }
  ~SharedLog() {
    Log::SetSink(std::move(previous_));
    Log::SetMinLevel(level_);
  }
  SharedLog(const SharedLog&) = delete;
  SharedLog& operator=(const SharedLog&) = delete;

  /// Records at `level` or above that contain `needle`.
  int Count(std::string_view needle, LogLevel level = LogLevel::Debug) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [l, text] : lines_)
      if (l >= level && text.find(needle) != std::string::npos) ++n;
    return n;
  }
  bool Contains(std::string_view needle, LogLevel level = LogLevel::Debug) {
    return Count(needle, level) > 0;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<LogLevel, std::string>> lines_;
  Log::Sink previous_;
  LogLevel level_;
};

/// Steps `game` frame by frame, letting real time pass between frames, until
/// `done` holds or `realSeconds` have gone by (a server answers in wall time).
template <class Game>
bool StepUntilReal(Game& game, const std::function<bool()>& done, double realSeconds = 20.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    game.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace qv::game::testing
