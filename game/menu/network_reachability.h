#pragma once
// NetworkReachability: whether the operating system has a route out to the network — a
// default route (IPv4 or IPv6) that is up on an interface other than loopback. The menu
// asks it before a PVP battle.

#include <optional>
#include <string_view>

namespace qv::game {

class NetworkReachability {
 public:
  /// True when a default route exists. Where the routing tables cannot be read, true:
  /// the duel's own connection then decides (it falls back to a simulated opponent).
  static bool IsReachable();

  /// Reads the kernel's routing tables in the text form of /proc/net/route and
  /// /proc/net/ipv6_route.
  static bool HasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);

  /// Test seam: a fixed answer for IsReachable (nullopt asks the system again).
  static void SetOverrideForTesting(std::optional<bool> reachable);
};

}  // namespace qv::game
