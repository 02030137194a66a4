/*
 * Draws random bytes from the operating system and spells them as identities, and does the
 * arithmetic of a token bucket that refills by elapsed time when asked, with no timer.
 */
#include "server/game/tokens.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

namespace qv::server {

bool OsRandom(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    // getrandom may return fewer bytes than asked for, so the loop goes on from where it stopped.
    ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> NewUid() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char bytes[16];
  if (!OsRandom(bytes, sizeof bytes)) return std::nullopt;
  std::string out;
  out.reserve(22);
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // 16 bytes are 128 bits: 21 characters use up 126, and the last two bits are padded with four
  // zeros to make the 22nd.
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;
}

bool RateBucket::Take(Clock::time_point now) {
  double elapsed = std::chrono::duration<double>(now - last).count();
  last = now;
  tokens = std::min(capacity, tokens + elapsed * perSecond);
  if (tokens < 1.0) return false;
  tokens -= 1.0;
  return true;
}

void RateBucket::Refund() { tokens = std::min(capacity, tokens + 1.0); }

bool RateBucket::Full(Clock::time_point now) const {
  double elapsed = std::chrono::duration<double>(now - last).count();
  return tokens + elapsed * perSecond >= capacity;
}

}  // namespace qv::server
