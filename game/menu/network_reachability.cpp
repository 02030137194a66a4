/*
 * Decides reachability from the text of the kernel's two routing tables, without sending anything.
 * IsReachable takes a set override first, then reads both files and passes their text to
 * HasDefaultRoute, which scans the IPv4 rows and, if none fits, the IPv6 rows. The first usable
 * default route ends the search.
 */
#include "game/menu/network_reachability.h"

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/log.h"

namespace qv::game {
namespace {

std::optional<bool>& Override() {
  static std::optional<bool> value;
  return value;
}

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT: "unreachable" entries

bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

bool Usable(const std::string& iface, unsigned long flags) {
  return iface != "lo" && (flags & kRouteUp) && !(flags & kRouteReject);
}

bool Ipv4Default(std::string_view table) {
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    if (!(f >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask))
      continue;
    // An all-zero destination and mask mark the default route. The flags are parsed last, only for
    // such a row: "0003" is 3, which has the up bit and not the reject bit.
    if (destination == "00000000" && mask == "00000000" &&
        Usable(iface, std::stoul(flags, nullptr, 16)))
      return true;
  }
  return false;
}

bool Ipv6Default(std::string_view table) {
  std::istringstream lines{std::string(table)};
  std::string line;
  // Unlike the IPv4 table this one has no header, so the first line counts too; the interface name
  // comes last in a row.
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refcnt, use, flags,
        iface;
    if (!(f >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refcnt >>
          use >> flags >> iface))
      continue;
    if (destination == std::string(32, '0') && prefix == "00" &&
        Usable(iface, std::stoul(flags, nullptr, 16)))
      return true;
  }
  return false;
}

}  // namespace

bool NetworkReachability::HasDefaultRoute(std::string_view ipv4Routes,
                                          std::string_view ipv6Routes) {
  try {
    return Ipv4Default(ipv4Routes) || Ipv6Default(ipv6Routes);
  } catch (const std::exception& e) {  // a flags field that is not hexadecimal
    QV_LOG_WARN("routing table unreadable: " << e.what());
    return false;
  }
}

bool NetworkReachability::IsReachable() {
  if (Override()) return *Override();
  std::string v4, v6;
  bool haveV4 = ReadFile("/proc/net/route", v4);
  bool haveV6 = ReadFile("/proc/net/ipv6_route", v6);
  if (!haveV4 && !haveV6) {
    QV_LOG_DEBUG("no routing tables to read; network taken as reachable");
    return true;
  }
  // A table that could not be read is an empty string here and simply yields no route, so one
  // readable table is enough to decide.
  return HasDefaultRoute(v4, v6);
}

void NetworkReachability::SetOverrideForTesting(std::optional<bool> reachable) {
  Override() = reachable;
}

}  // namespace qv::game
