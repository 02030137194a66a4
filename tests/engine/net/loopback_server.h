#pragma once
// Test servers on 127.0.0.1: a listener that hands each accepted connection to
// a handler on its own thread (one connection at a time), and a tiny HTTP/1.1
// server built on it that records what it received.

#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cctype>
#include <functional>
#include <istream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

class LoopbackServer {
 public:
  using Handler = std::function<void(asio::ip::tcp::socket&)>;

  explicit LoopbackServer(Handler handler)
      : acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}), handle(std::move(handler)) {
    port = acceptor.local_endpoint().port();
    thread = std::thread([this] { Run(); });
  }

  ~LoopbackServer() {
    stopping = true;
    {
      // Unblocks a handler stuck reading from a client that never closes.
      std::lock_guard lock(mutex);
      if (current >= 0) ::shutdown(current, SHUT_RDWR);
    }
    // Wakes the blocking accept with a throwaway connection.
    try {
      asio::io_context wake;
      asio::ip::tcp::socket s(wake);
      s.connect({asio::ip::make_address("127.0.0.1"), port});
    } catch (const std::exception&) {
    }
    thread.join();
  }

  std::uint16_t port = 0;

 private:
  void Run() {
    while (!stopping) {
      asio::ip::tcp::socket socket(io);
      std::error_code ec;
      acceptor.accept(socket, ec);
      if (ec || stopping) break;
      {
        std::lock_guard lock(mutex);
        current = socket.native_handle();
      }
      try {
        handle(socket);
      } catch (const std::exception&) {
        // A client that went away mid-exchange is normal in these tests.
      }
      std::lock_guard lock(mutex);
      current = -1;
    }
  }

  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  Handler handle;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  int current = -1;
  std::thread thread;
};

struct HttpExchange {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string body;
};

/// Answers every request with `route(request)` and closes the connection.
class HttpServer {
 public:
  using Route = std::function<HttpReply(const HttpExchange&)>;

  explicit HttpServer(Route route)
      : server([this, route = std::move(route)](asio::ip::tcp::socket& s) { Serve(s, route); }) {}

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server.port) + path;
  }

  std::vector<HttpExchange> Received() {
    std::lock_guard lock(mutex);
    return received;
  }

 private:
  void Serve(asio::ip::tcp::socket& socket, const Route& route) {
    asio::streambuf buffer;
    asio::read_until(socket, buffer, "\r\n\r\n");
    std::istream in(&buffer);
    HttpExchange ex;
    std::string line;
    std::getline(in, line);
    auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    ex.method = line.substr(0, sp1);
    ex.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    while (std::getline(in, line) && line != "\r") {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (!value.empty() && value.back() == '\r') value.pop_back();
      ex.headers[name] = value;
    }
    std::size_t length =
        ex.headers.count("content-length") ? std::stoul(ex.headers["content-length"]) : 0;
    // Part of the body may already sit in the buffer behind the headers.
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ex.body = rest;
    if (ex.body.size() < length) {
      std::string more(length - ex.body.size(), '\0');
      asio::read(socket, asio::buffer(more));
      ex.body += more;
    }
    {
      std::lock_guard lock(mutex);
      received.push_back(ex);
    }
    HttpReply reply = route(ex);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                       " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(head + reply.body));
  }

  std::mutex mutex;
  std::vector<HttpExchange> received;
  LoopbackServer server;  // last: its thread uses the members above
};

}  // namespace qv::test
