#pragma once
// Open descriptors: every connection, on either side, holds one, and so do the
// database, the log and the loops. Out of them, accept fails for everyone — the web
// side included — so the connection limits are fitted to what the process may open.

#include <cstddef>
#include <cstdint>

namespace qv::server {

/// Descriptors kept back from the connection limits: the database (and its journal
/// files, or its PostgreSQL connections), the log, the listeners and the loops.
inline constexpr std::uint64_t kReservedDescriptors = 64;

/// Raises the soft descriptor limit to the hard one; returns the soft limit in force.
std::uint64_t RaiseDescriptorLimit();

struct ConnectionLimits {
  std::size_t game = 0;  // game.maxConnections
  std::size_t http = 0;  // http.maxConnections
};

/// The limits scaled down alike so that both fit in `descriptors` with the reserve
/// left over (each keeps at least one); unchanged when they fit already.
ConnectionLimits FitConnectionLimits(ConnectionLimits wanted, std::uint64_t descriptors);

}  // namespace qv::server
