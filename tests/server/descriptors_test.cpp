// Fitting the connection limits to the descriptors the process may open.
#include "server/descriptors.h"

#include <gtest/gtest.h>

namespace qv::server {
namespace {

TEST(Descriptors, ConnectionLimitsShrinkAlikeToLeaveTheReserve) {
  struct Case {
    std::uint64_t descriptors;
    ConnectionLimits wanted, fitted;
  };
  const Case cases[] = {
      {1048576, {50000, 10000}, {50000, 10000}},  // fits: unchanged
      {60064, {50000, 10000}, {50000, 10000}},    // exactly with the reserve
      {20000, {50000, 10000}, {16613, 3322}},     // a common hard limit
      {256, {50000, 10000}, {160, 32}},
      {64, {50000, 10000}, {1, 1}},               // nothing left: one each still
      {UINT64_MAX, {50000, 10000}, {50000, 10000}},
  };
  for (const Case& c : cases) {
    ConnectionLimits got = FitConnectionLimits(c.wanted, c.descriptors);
    EXPECT_EQ(got.game, c.fitted.game) << c.descriptors;
    EXPECT_EQ(got.http, c.fitted.http) << c.descriptors;
    EXPECT_LE(got.game + got.http, std::max<std::uint64_t>(c.descriptors - kReservedDescriptors, 2));
  }
}

}  // namespace
}  // namespace qv::server
