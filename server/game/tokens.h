#pragma once
// Small pieces of the game service: unguessable identities, battle ids and a
// rate bucket.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::server {

/// A new UID: 128 bits from the operating system's random source as 22
/// URL-safe base64 characters. nullopt when the source fails.
std::optional<std::string> NewUid();

/// Fills `out` from the operating system's random source; false on failure.
bool OsRandom(void* out, std::size_t size);

/// A token bucket: `capacity` tokens, refilled at `perSecond`.
class RateBucket {
 public:
  using Clock = std::chrono::steady_clock;
  RateBucket(double capacity, double perSecond)
      : capacity(capacity), perSecond(perSecond), tokens(capacity), last(Clock::now()) {}
  /// Takes one token if there is one.
  bool Take(Clock::time_point now = Clock::now());
  /// Puts back a token taken for something that did not happen.
  void Refund();
  /// True when the bucket has refilled completely (it may be forgotten).
  bool Full(Clock::time_point now = Clock::now()) const;

 private:
  double capacity;
  double perSecond;
  double tokens;
  Clock::time_point last;
};

}  // namespace qv::server
