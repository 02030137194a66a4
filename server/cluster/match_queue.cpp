#include "server/cluster/match_queue.h"

#include <hiredis.h>

#include <stdexcept>
#include <vector>

namespace qv::server {

namespace {

// KEYS: the queue (a sorted set of "instance/ticket" by arrival), the arrival counter.
// ARGV: prefix, instance, ticket, uid, request, wait in ms.
// Walks the queue from its head in small pages, dropping entries whose wait has lapsed
// or whose instance has no heartbeat; takes the first one with another UID.
constexpr const char* kOffer = R"lua(
local queue, counter = KEYS[1], KEYS[2]
local prefix, instance, ticket, uid, request, wait = ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6]
local start = 0
while true do
  local page = redis.call('ZRANGE', queue, start, start + 31)
  if #page == 0 then break end
  for _, member in ipairs(page) do
    local key = prefix .. 'wait:' .. member
    local w = redis.call('HMGET', key, 'uid', 'request', 'instance', 'ticket')
    if not w[1] or redis.call('EXISTS', prefix .. 'instance:' .. w[3]) == 0 then
      redis.call('ZREM', queue, member)
      redis.call('DEL', key)
      start = start - 1
    elseif w[1] ~= uid then
      redis.call('ZREM', queue, member)
      redis.call('DEL', key)
      return {w[3], w[4], w[1], w[2]}
    end
  end
  start = start + #page
end
local member = instance .. '/' .. ticket
redis.call('ZADD', queue, redis.call('INCR', counter), member)
local key = prefix .. 'wait:' .. member
redis.call('HSET', key, 'uid', uid, 'request', request, 'instance', instance, 'ticket', ticket)
redis.call('PEXPIRE', key, wait)
return false
)lua";

constexpr const char* kWithdraw = R"lua(
redis.call('DEL', KEYS[2])
return redis.call('ZREM', KEYS[1], ARGV[1])
)lua";

struct Reply {
  redisReply* r;
  ~Reply() {
    if (r) freeReplyObject(r);
  }
};

Reply Run(redisContext* redis, const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const auto& w : words) {
    argv.push_back(w.data());
    lens.push_back(w.size());
  }
  Reply reply{static_cast<redisReply*>(
      redisCommandArgv(redis, static_cast<int>(words.size()), argv.data(), lens.data()))};
  if (!reply.r) throw std::runtime_error(redis->errstr[0] ? redis->errstr : "no reply from Redis");
  if (reply.r->type == REDIS_REPLY_ERROR)
    throw std::runtime_error(std::string(reply.r->str, reply.r->len));
  return reply;
}

std::string Text(const redisReply* r) {
  if (r->type == REDIS_REPLY_STRING) return std::string(r->str, r->len);
  if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
  return {};
}

}  // namespace

MatchQueue::MatchQueue(redisContext* redis, std::string prefix)
    : redis(redis), prefix(std::move(prefix)) {}

std::optional<QueueEntry> MatchQueue::Offer(const QueueEntry& me, std::chrono::milliseconds wait) {
  auto reply = Run(redis, {"EVAL", kOffer, "2", prefix + "queue", prefix + "queue:arrivals", prefix,
                           me.instance, std::to_string(me.ticket), me.uid, me.request,
                           std::to_string(std::max<long long>(1, wait.count()))});
  if (reply.r->type != REDIS_REPLY_ARRAY || reply.r->elements != 4) return std::nullopt;
  QueueEntry taken;
  taken.instance = Text(reply.r->element[0]);
  taken.ticket = std::stoull(Text(reply.r->element[1]));
  taken.uid = Text(reply.r->element[2]);
  taken.request = Text(reply.r->element[3]);
  return taken;
}

bool MatchQueue::Withdraw(const QueueEntry& me) {
  std::string member = me.instance + "/" + std::to_string(me.ticket);
  auto reply =
      Run(redis, {"EVAL", kWithdraw, "2", prefix + "queue", prefix + "wait:" + member, member});
  return reply.r->type == REDIS_REPLY_INTEGER && reply.r->integer == 1;
}

}  // namespace qv::server
