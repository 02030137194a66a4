#pragma once
// One identity of a bulk import (loading a large data set such as the
// benchmarks' million players): written in one transaction, with the rank
// trees rebuilt once at the end instead of per row.

#include <cstdint>
#include <optional>
#include <string>

namespace qv::server {

struct IdentityImport {
  std::string uid;
  std::string nickname;
  std::optional<std::int64_t> bestScore;  // ordered as listed, for ties
};

}  // namespace qv::server
