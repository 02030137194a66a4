#include "server/cluster/cluster_bus.h"

#include <hiredis.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "server/log.h"

namespace qv::server {

namespace {

constexpr timeval kConnectTimeout{0, 500 * 1000};
// A command that takes longer than this counts Redis as lost.
constexpr timeval kCommandTimeout{1, 0};
constexpr auto kRetryEvery = std::chrono::milliseconds(500);

struct Reply {
  redisReply* r = nullptr;
  ~Reply() {
    if (r) freeReplyObject(r);
  }
};

}  // namespace

ClusterBus::ClusterBus(RedisSpec spec, std::string password, std::string instance, Receiver receiver)
    : spec(std::move(spec)),
      password(std::move(password)),
      instance(std::move(instance)),
      receiver(std::move(receiver)) {}

ClusterBus::~ClusterBus() { Stop(); }

std::string ClusterBus::Channel(const std::string& id) { return "quivra:bus:" + id; }

void ClusterBus::Start() {
  if (commands.joinable()) return;
  commands = std::thread([this] { RunCommands(); });
  subscriber = std::thread([this] { RunSubscriber(); });
}

void ClusterBus::Stop() {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
  }
  wake.notify_all();
  if (int fd = subscriberFd.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  if (commands.joinable()) commands.join();
  if (subscriber.joinable()) subscriber.join();
  // Jobs still queued learn that Redis is out of reach, so their callers can move on.
  for (auto& item : items) item.job(nullptr);
  items.clear();
}

void ClusterBus::Publish(const std::string& to, std::string message) {
  if (!publisherUp) return;
  // Written by the caller itself: a relayed line waits for no other thread to wake.
  std::string channel = Channel(to);
  std::string frame = "*3\r\n$7\r\nPUBLISH\r\n$" + std::to_string(channel.size()) + "\r\n" + channel + "\r\n$" +
                      std::to_string(message.size()) + "\r\n";
  frame.reserve(frame.size() + message.size() + 2);
  frame.append(message).append("\r\n");
  std::lock_guard lock(publishMutex);
  if (publisher < 0) return;
  for (std::size_t at = 0; at < frame.size();) {
    ssize_t n = ::send(publisher, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Lost, or stuck past the send time-out: the command thread connects again.
      ::shutdown(publisher, SHUT_RDWR);
      publisher = -1;
      publisherUp = false;
      return;
    }
    at += static_cast<std::size_t>(n);
  }
}

void ClusterBus::ConnectPublisher() {
  // Publishers see publisherUp false meanwhile and drop rather than wait on the lock.
  std::lock_guard lock(publishMutex);
  if (publisher >= 0) {
    // Redis sends nothing on this connection: anything to read is its end.
    pollfd p{publisher, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) == 0) return;
    publisherUp = false;
    publisher = -1;
  }
  if (publisherContext) redisFree(publisherContext);
  std::string why;
  publisherContext = Connect(why);
  if (!publisherContext) return;
  // Nobody reads its replies: Redis is asked not to send any.
  redisAppendCommand(publisherContext, "CLIENT REPLY OFF");
  int done = 0;
  while (!done)
    if (redisBufferWrite(publisherContext, &done) != REDIS_OK) {
      redisFree(publisherContext);
      publisherContext = nullptr;
      return;
    }
  // A Redis that stops reading must not hold up the loop that publishes for long.
  timeval limit{0, 200 * 1000};
  ::setsockopt(publisherContext->fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  publisher = publisherContext->fd;
  publisherUp = true;
}

void ClusterBus::Submit(Job job) {
  {
    std::lock_guard lock(mutex);
    if (!stopping) {
      items.push_back({std::move(job)});
      job = nullptr;
    }
  }
  if (job) return job(nullptr);
  wake.notify_one();
}

redisContext* ClusterBus::Connect(std::string& why) {
  redisContext* c = redisConnectWithTimeout(spec.host.c_str(), spec.port, kConnectTimeout);
  if (!c || c->err) {
    why = c ? c->errstr : "out of memory";
    if (c) redisFree(c);
    return nullptr;
  }
  redisEnableKeepAlive(c);
  auto ok = [&](Reply reply) {
    if (reply.r && reply.r->type != REDIS_REPLY_ERROR) return true;
    why = reply.r ? std::string(reply.r->str, reply.r->len) : std::string(c->errstr);
    return false;
  };
  // The password goes only to Redis; a refusal is reported without it.
  if (!password.empty() &&
      !ok(Reply{static_cast<redisReply*>(redisCommand(c, "AUTH %b", password.data(), password.size()))})) {
    redisFree(c);
    return nullptr;
  }
  if (spec.db != 0 && !ok(Reply{static_cast<redisReply*>(redisCommand(c, "SELECT %d", spec.db))})) {
    redisFree(c);
    return nullptr;
  }
  return c;
}

void ClusterBus::RunCommands() {
  std::string why;
  redisContext* c = Connect(why);
  if (c) redisSetTimeout(c, kCommandTimeout);
  ConnectPublisher();
  auto lastTry = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex);
  while (true) {
    // Without a connection it tries again now and then, work or not, so Up() comes back by itself.
    wake.wait_for(lock, kRetryEvery, [this] { return stopping || !items.empty(); });
    // What was queued before Stop still goes out: a stopping home's last words, say.
    if (stopping && items.empty()) break;
    std::deque<Item> batch;
    batch.swap(items);
    lock.unlock();
    auto now = std::chrono::steady_clock::now();
    // Work waiting is worth a try at once; otherwise now and then.
    ConnectPublisher();
    if (!c && (!batch.empty() || now - lastTry >= kRetryEvery)) {
      lastTry = now;
      c = Connect(why);
      if (c) redisSetTimeout(c, kCommandTimeout);
    }
    auto lost = [&] {
      if (c) redisFree(c);
      c = nullptr;
    };
    for (auto& item : batch) {
      item.job(c);
      if (c && c->err) lost();
    }
    lock.lock();
  }
  lock.unlock();
  if (c) redisFree(c);
  std::lock_guard publishing(publishMutex);
  publisherUp = false;
  publisher = -1;
  if (publisherContext) redisFree(publisherContext);
  publisherContext = nullptr;
}

void ClusterBus::RunSubscriber() {
  const std::string channel = Channel(instance);
  while (true) {
    {
      std::unique_lock lock(mutex);
      if (stopping) return;
    }
    std::string why;
    redisContext* c = Connect(why);
    if (c) {
      // No read time-out: a quiet channel is not a lost one; Stop shuts the socket.
      redisSetTimeout(c, timeval{0, 0});
      // Whoever sees this channel may answer at once: the way back must be open first.
      ConnectPublisher();
      Reply reply{static_cast<redisReply*>(redisCommand(c, "SUBSCRIBE %b", channel.data(), channel.size()))};
      if (reply.r && reply.r->type == REDIS_REPLY_ARRAY) {
        subscriberFd = c->fd;
        bool stop;
        {
          std::lock_guard lock(mutex);
          stop = stopping;
        }
        if (!stop) {
          subscribed = true;
          while (true) {
            void* raw = nullptr;
            if (redisGetReply(c, &raw) != REDIS_OK) break;
            Reply message{static_cast<redisReply*>(raw)};
            auto* r = message.r;
            if (r && r->type == REDIS_REPLY_ARRAY && r->elements == 3 && r->element[2]->type == REDIS_REPLY_STRING)
              receiver(std::string(r->element[2]->str, r->element[2]->len));
          }
          subscribed = false;
          ++epoch;
        }
        subscriberFd = -1;
      }
      redisFree(c);
    }
    std::unique_lock lock(mutex);
    wake.wait_for(lock, kRetryEvery, [this] { return stopping; });
  }
}

}  // namespace qv::server
