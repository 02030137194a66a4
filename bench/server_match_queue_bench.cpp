// Pairs made per second by the cluster's shared matchmaking queue: three threads,
// each an instance with its own Redis connection, offer players with fresh UIDs as
// fast as Redis answers; every offer either takes a waiting player (a pair) or
// queues its own. Redis is a throw-away redis-server on a free port, as in the tests.
// Counter: pairs/s across the three (budget ≥ 2,000/s).
#include <benchmark/benchmark.h>
#include <hiredis.h>

#include <atomic>
#include <string>

#include "server/cluster/match_queue.h"
#include "tests/support/redis_process.h"

namespace {

qv::testing::RedisProcess& Redis() {
  static qv::testing::RedisProcess redis;
  return redis;
}

std::atomic<std::uint64_t> nextTicket{0};

void BM_ClusterPairs(benchmark::State& state) {
  auto& redis = Redis();
  if (!redis.Running())
    return state.SkipWithError("redis-server did not start (scripts/setup installs it)");
  std::string instance = "bench" + std::to_string(state.thread_index());
  if (state.thread_index() == 0) redis.Command({"FLUSHALL"});
  redis.Command({"SET", "quivra:instance:" + instance, "bench"});
  redisContext* c = redisConnect("127.0.0.1", redis.Port());
  qv::server::MatchQueue queue(c);
  std::int64_t pairs = 0;
  for (auto _ : state) {
    std::uint64_t ticket = ++nextTicket;
    qv::server::QueueEntry me{
        instance, ticket, "u" + std::to_string(ticket),
        R"({"msgId":3,"heroId":1,"weapon":1,"lx":-12,"ly":0,"rx":12,"ry":0})"};
    if (queue.Offer(me, std::chrono::milliseconds(60000))) ++pairs;
  }
  redisFree(c);
  state.counters["pairs/s"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClusterPairs)->Threads(3)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
