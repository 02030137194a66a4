/*
 * Fits the server's connection limits to the descriptors the process may open: the soft limit is
 * raised first, and the number then in force feeds the scaling of the game and web limits.
 */
#include "server/descriptors.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/log.h"

namespace qv::server {

std::uint64_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    QVS_LOG_WARN("descriptor limit unknown: " << std::strerror(errno));
    return 1024;
  }
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
      limit = raised;
    else
      QVS_LOG_WARN("cannot raise the descriptor limit from " << limit.rlim_cur << " to " << limit.rlim_max
                                                              << ": " << std::strerror(errno));
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : std::uint64_t(limit.rlim_cur);
}

ConnectionLimits FitConnectionLimits(ConnectionLimits wanted, std::uint64_t descriptors) {
  // The floor of 2 leaves one connection a side when descriptors are scarce. With 1024 descriptors
  // room is 960, so 50000 game and 1000 web become 941 and 18, rounded down to stay within it.
  std::uint64_t room = descriptors > kReservedDescriptors + 2 ? descriptors - kReservedDescriptors : 2;
  std::uint64_t total = std::uint64_t(wanted.game) + wanted.http;
  if (total <= room) return wanted;
  // Scaled alike, so the web side keeps its share beside the game service.
  auto share = [&](std::size_t n) {
    return std::max<std::size_t>(1, std::size_t(static_cast<long double>(n) * room / total));
  };
  return {share(wanted.game), share(wanted.http)};
}

}  // namespace qv::server
