/*
 * Checks that a query string yields a referrer id only when it says from=share and carries exactly
 * one six-digit ref, and that an id once stored is not replaced by a later one. The second test
 * opens its own preference file and reopens it to read the value back from disk.
 */
#include "game/platform/share_referrer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/prefs.h"

namespace qv::game {
namespace {

TEST(ShareReferrer, ReadsOnlyASixDigitIdFromAShare) {
  struct Case {
    const char* query;
    std::optional<int> id;
  } cases[] = {
      {"?from=share&ref=123456", 123456},
      {"ref=654321&from=share&x=1", 654321},
      {"?from=share&ref=12345", std::nullopt},     // five digits
      {"?from=share&ref=1234567", std::nullopt},   // seven
      {"?from=share&ref=012345", std::nullopt},    // below the id range
      {"?from=share&ref=12345a", std::nullopt},
      {"?from=share&ref=+12345", std::nullopt},
      {"?from=rank&ref=123456", std::nullopt},
      {"?ref=123456", std::nullopt},
      {"?from=share&ref=123456&ref=222222", std::nullopt},  // which one?
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShareReferrerFromQuery(c.query), c.id) << c.query;
}

TEST(ShareReferrer, TheFirstReferrerStays) {
  auto dir = std::filesystem::temp_directory_path() / "qv_share_referrer_test";
  // A file left by a broken-off run could already hold a referrer, which would refuse the one
  // stored below.
  std::filesystem::remove_all(dir);
  Prefs::Open(dir / "prefs.json");
  // A rejected query must leave the key unset.
  EXPECT_FALSE(RememberShareReferrer("?from=share&ref=99"));
  EXPECT_FALSE(Prefs::HasKey("shareReferrer"));
  EXPECT_TRUE(RememberShareReferrer("?from=share&ref=123456"));
  EXPECT_FALSE(RememberShareReferrer("?from=share&ref=654321"));
  Prefs::Close();
  Prefs::Open(dir / "prefs.json");  // saved, not only kept in memory
  EXPECT_EQ(Prefs::GetInt("shareReferrer"), 123456);
  Prefs::Close();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::game
