#pragma once
// What the cluster suites share: the PostgreSQL that pg_virtualenv provides, and
// counting a line in a server's log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qv::server::test {

/// The shared database under pg_virtualenv; empty (a failure with CI=true) without it.
inline std::string PostgresSpec() {
  const char* ci = std::getenv("CI");
  if (!std::getenv("PGHOST") && !std::getenv("PGPORT") && !std::getenv("PGDATABASE")) {
    if (ci && std::string(ci) == "true") ADD_FAILURE() << "CI=true but no PostgreSQL (run under pg_virtualenv)";
    return {};
  }
  return "postgresql://";
}

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace qv::server::test
