#include "server/cluster/cluster_link.h"

#include <hiredis.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "server/game/tokens.h"
#include "server/log.h"

namespace qv::server {

namespace {

// Redis must answer a heartbeat well within its period, or the link counts as down.
constexpr timeval kRedisTimeout{0, 500 * 1000};

bool ReadNumber(std::string_view text, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    return false;
  out = v;
  return true;
}

}  // namespace

std::string RedisSpec::Text() const {
  bool v6 = host.find(':') != std::string::npos;
  return "redis://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/" +
         std::to_string(db);
}

std::optional<RedisSpec> ParseRedisSpec(const std::string& text, std::string& error) {
  const std::string scheme = "redis://";
  if (text.rfind(scheme, 0) != 0) {
    error = "expected redis://HOST:PORT[/DB]";
    return std::nullopt;
  }
  std::string_view rest(text);
  rest.remove_prefix(scheme.size());
  if (rest.find('@') != std::string_view::npos) {
    error = "put the Redis password in the clusterPassword setting, not in the URI";
    return std::nullopt;
  }
  RedisSpec spec;
  std::string_view hostPort = rest.substr(0, rest.find('/'));
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    if (!ReadNumber(rest.substr(slash + 1), 0, 1 << 20, spec.db)) {
      error = "the database after / must be a number";
      return std::nullopt;
    }
  }
  std::string_view portText;
  if (!hostPort.empty() && hostPort.front() == '[') {
    auto close = hostPort.find(']');
    if (close == std::string_view::npos) {
      error = "an IPv6 host needs its closing ]";
      return std::nullopt;
    }
    spec.host = std::string(hostPort.substr(1, close - 1));
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') {
        error = "expected :PORT after the host";
        return std::nullopt;
      }
      portText = hostPort.substr(close + 2);
    }
  } else {
    auto colon = hostPort.find(':');
    spec.host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) portText = hostPort.substr(colon + 1);
  }
  if (spec.host.empty()) {
    error = "no host";
    return std::nullopt;
  }
  if (!portText.empty() || hostPort.find(':') != std::string_view::npos) {
    if (!ReadNumber(portText, 1, 65535, spec.port)) {
      error = "the port must be 1-65535";
      return std::nullopt;
    }
  }
  return spec;
}

std::string ClusterDatabaseProblem(const std::string& database) {
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) return {};
  return "a cluster needs a PostgreSQL database that every instance shares (--db "
         "postgresql://...); "
         "one SQLite file cannot be shared by several servers";
}

struct ClusterLink::Context {
  redisContext* c = nullptr;
};

ClusterLink::ClusterLink(RedisSpec spec, std::string password, std::string about)
    : spec(std::move(spec)), password(std::move(password)), about(std::move(about)) {
  unsigned char bytes[8] = {};
  if (!OsRandom(bytes, sizeof bytes)) {
    // Only a clash with another instance's id would matter; the clock and pid make one unlikely.
    auto t =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int i = 0; i < 8; ++i)
      bytes[i] =
          static_cast<unsigned char>(t >> (8 * i)) ^ static_cast<unsigned char>(::getpid() >> i);
  }
  char hex[17];
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  id = hex;
}

ClusterLink::~ClusterLink() { Stop(); }

std::string ClusterLink::HeartbeatKey(const std::string& id) { return "quivra:instance:" + id; }

void ClusterLink::Start() {
  if (thread.joinable()) return;
  thread = std::thread([this] { Run(); });
}

void ClusterLink::Stop() {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
  if (redis && redis->c && up) {
    if (auto* r =
            static_cast<redisReply*>(redisCommand(redis->c, "DEL %s", HeartbeatKey(id).c_str())))
      freeReplyObject(r);
  }
  Disconnect();
  up = false;
}

void ClusterLink::Disconnect() {
  if (!redis) return;
  if (redis->c) redisFree(redis->c);
  delete redis;
  redis = nullptr;
}

bool ClusterLink::Beat(std::string& why) {
  auto command = [&](auto... args) -> bool {
    auto* r = static_cast<redisReply*>(redisCommand(redis->c, args...));
    if (!r) {
      why = redis->c->errstr[0] ? redis->c->errstr : "no reply";
      return false;
    }
    bool ok = r->type != REDIS_REPLY_ERROR;
    if (!ok) why = std::string(r->str, r->len);
    freeReplyObject(r);
    return ok;
  };
  if (!redis) {
    redis = new Context;
    redis->c = redisConnectWithTimeout(spec.host.c_str(), spec.port, kRedisTimeout);
    if (!redis->c || redis->c->err) {
      why = redis->c ? redis->c->errstr : "out of memory";
      Disconnect();
      return false;
    }
    redisSetTimeout(redis->c, kRedisTimeout);
    // The password goes only to Redis; a refusal is reported without it.
    if (!password.empty() && !command("AUTH %b", password.data(), password.size())) {
      why = "authentication failed: " + why;
      Disconnect();
      return false;
    }
    if (spec.db != 0 && !command("SELECT %d", spec.db)) {
      Disconnect();
      return false;
    }
  }
  if (!command("SET %s %b PX %lld", HeartbeatKey(id).c_str(), about.data(), about.size(),
               static_cast<long long>(kHeartbeatTtl.count()))) {
    Disconnect();
    return false;
  }
  return true;
}

void ClusterLink::Run() {
  std::unique_lock lock(mutex);
  while (!stopping) {
    lock.unlock();
    std::string why;
    bool ok = Beat(why);
    lock.lock();
    if (stopping) break;
    if (ok && !up) {
      if (everUp || reportedDown) {
        QVS_LOG_INFO("cluster: Redis at " << spec.Text()
                                          << " answers again; matching across instances resumes");
      } else {
        QVS_LOG_INFO("cluster: joined as instance " << id << " through Redis at " << spec.Text());
      }
      everUp = true;
      reportedDown = false;
      up = true;
    } else if (!ok && (up || !reportedDown)) {
      QVS_LOG_WARN("cluster: Redis at " << spec.Text() << " cannot be reached (" << why
                                        << "); matching on this instance only until it answers");
      reportedDown = true;
      up = false;
    }
    wake.wait_for(lock, kHeartbeatEvery, [this] { return stopping; });
  }
}

}  // namespace qv::server
