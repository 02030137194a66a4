/*
 * Checks LoadWork accounting: nested scopes merge into one, another thread's scope is left out,
 * and Take empties the tally.
 */
#include "engine/core/load_work.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv {
namespace {

TEST(LoadWork, NestedScopesCountOnceAndOtherThreadsStayOut) {
  // Drops whatever earlier work left counted.
  LoadWork::Take();
  {
    LoadWork::Scope scene;
    { LoadWork::Scope texture; }
    { LoadWork::Scope text; }
  }
  std::thread([] { LoadWork::Scope loaderThread; }).join();
  LoadWork::Taken t = LoadWork::Take();
  EXPECT_EQ(t.scopes, 1);
  EXPECT_GE(t.seconds, 0.0);
  EXPECT_EQ(LoadWork::Take().scopes, 0);
}

}  // namespace
}  // namespace qv
