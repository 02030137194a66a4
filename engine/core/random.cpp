#include "engine/core/random.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <random>

namespace qv {
namespace {

struct State {
  std::mutex mutex;
  std::mt19937_64 engine{std::random_device{}()};
};

State& S() {
  static State s;
  return s;
}

// Unbiased integer in [0, span) by rejection: draws past the last whole multiple of `span`
// are thrown away instead of folded back, which would favour the low values.
uint64_t Below(uint64_t span) {
  const uint64_t limit =
      std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % span;
  for (;;) {
    uint64_t x = Random::Next();
    if (x < limit) return x % span;
  }
}

double UnitInclusive() {
  // 24 bits over 2^24 - 1 so that both 0 and 1 come out exactly.
  return static_cast<double>(Random::Next() >> 40) / 16777215.0;
}

}  // namespace

void Random::Seed(uint64_t seed) {
  std::lock_guard lock(S().mutex);
  S().engine.seed(seed);
}

uint64_t Random::Next() {
  std::lock_guard lock(S().mutex);
  return S().engine();
}

float Random::Value() { return static_cast<float>(UnitInclusive()); }

float Random::Range(float a, float b) {
  if (!(b > a)) return a;
  double v = static_cast<double>(a) + (static_cast<double>(b) - a) * UnitInclusive();
  // Rounding to float may step just outside; the ends are promised.
  return std::clamp(static_cast<float>(v), a, b);
}

int Random::RangeIntExclusive(int a, int b) {
  if (b <= a) return a;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
  return static_cast<int>(a + static_cast<int64_t>(Below(span)));
}

int Random::RangeIntInclusive(int a, int b) {
  if (b <= a) return a;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a) + 1;
  return static_cast<int>(a + static_cast<int64_t>(Below(span)));
}

}  // namespace qv
