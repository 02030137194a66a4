// Reading the kernel's routing tables for a default route.
#include "game/menu/network_reachability.h"

#include <gtest/gtest.h>

namespace qv::game {
namespace {

// Column titles in the layout of Linux's /proc/net/route. The IPv4 samples start with this line,
// so the parser has to step over it to reach the routes.
constexpr const char* kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetworkReachability, ADefaultRouteThatIsUpOffLoopbackCounts) {
  // A default route has a zero destination and a zero mask. Flags 0003 is up (1) plus gateway (2).
  // The second line is the on-link network, with a 24-bit mask.
  const std::string v4Default = std::string(kV4Header) +
                                "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  const std::string v4LanOnly =
      std::string(kV4Header) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  // Flags 0002 keeps the gateway bit but lacks the up bit.
  const std::string v4Down =
      std::string(kV4Header) + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string v4Loopback =
      std::string(kV4Header) + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string zeros(32, '0');
  const std::string v6Default =
      zeros + " 00 " + zeros +
      " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n";
  // Both entries have a zero destination and prefix. The eth0 one even has the up bit: 0201 is up
  // (1) plus reject (0200), so checking interface and up alone would accept it.
  const std::string v6Unreachable =
      zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00200200       lo\n" +
      zeros + " 00 " + zeros + " 00 " + zeros + " ffffffff 00000001 00000000 00000201     eth0\n";
  // Prefix length 40 is hexadecimal for 64, so this link-local route is no default.
  const std::string v6Link = "fe800000000000000000000000000000 40 " + zeros + " 00 " + zeros +
                             " 00000100 00000002 00000000 00000001     eth0\n";
  struct Case {
    const char* what;
    std::string v4, v6;
    bool reachable;
  };
  // The IPv6 rows reuse the LAN-only IPv4 table, so their result can come from the IPv6 text
  // alone. The garbage row looks like a default route until its flags field, "zz".
  const Case cases[] = {
      {"IPv4 default", v4Default, "", true},
      {"only the local network", v4LanOnly, v6Link, false},
      {"default route down", v4Down, "", false},
      {"default over loopback", v4Loopback, "", false},
      {"IPv6 default", v4LanOnly, v6Default, true},
      {"IPv6 unreachable entries", v4LanOnly, v6Unreachable, false},
      {"no tables", "", "", false},
      {"garbage", std::string(kV4Header) + "eth0 00000000 x zz 0 0 0 00000000\n", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NetworkReachability::HasDefaultRoute(c.v4, c.v6), c.reachable) << c.what;
}

}  // namespace
}  // namespace qv::game
