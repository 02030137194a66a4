// The window build's display check: refused (with the way out named) only when nothing
// says where a window could go.
#include "engine/app/display_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qv {
namespace {

TEST(DisplayCheck, RefusedOnlyWithoutAnyDisplayOrChosenDriver) {
  const struct {
    std::map<std::string, std::string> env;
    bool refused;
  } cases[] = {
      {{}, true},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, true},
      {{{"DISPLAY", ":0"}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{{"SDL_VIDEODRIVER", "kmsdrm"}}, false},
  };
  for (const auto& c : cases) {
    auto lookup = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    auto message = NoDisplayMessage(lookup);
    EXPECT_EQ(message.has_value(), c.refused) << c.env.size() << " variables";
    if (message) {
      EXPECT_NE(message->find("--headless"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qv
