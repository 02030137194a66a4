#pragma once
// What the web side and the admin listener share: a listening socket opened the
// same way, and the sessions it has open, each on a strand of its own, for a
// stop to close.
//
//   if (auto error = Listen(acceptor, host, port); !error.empty()) ...;
//   sessions.Add(this, weak_from_this());   // a session's start; Remove(this) as it goes
//   sessions.CloseAll();                    // the listener's stop

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::server {

/// Binds `acceptor` to `host`:`port` (0 picks a free one) and listens; empty, or
/// what went wrong (the acceptor is closed again then).
std::string Listen(boost::asio::ip::tcp::acceptor& acceptor, const std::string& host, std::uint16_t port);

/// `Session::Close()` must be safe from any thread.
template <class Session>
class OpenSessions {
 public:
  void Add(Session* session, std::weak_ptr<Session> weak) {
    std::lock_guard lock(mutex);
    sessions.emplace(session, std::move(weak));
  }
  void Remove(Session* session) {
    std::lock_guard lock(mutex);
    sessions.erase(session);
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return sessions.size();
  }
  /// Closes every session still alive, outside the lock: a closing session removes itself.
  void CloseAll() {
    std::vector<std::shared_ptr<Session>> open;
    {
      std::lock_guard lock(mutex);
      for (auto& [raw, weak] : sessions)
        if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    for (auto& s : open) s->Close();
  }

 private:
  std::mutex mutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
};

}  // namespace qv::server
