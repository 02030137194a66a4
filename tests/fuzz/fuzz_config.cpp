// Config layers as a user may write them: merged over the shipped defaults, read, logged.

#include <cstddef>
#include <cstdint>

#include "engine/core/config.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
const std::filesystem::path& Dir() {
  // Made on the first call and kept, so every input shares one folder, which is removed at normal
  // exit.
  static const std::filesystem::path dir = qv::fuzz::ScratchDir("config");
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::Config;
  auto layer = Dir() / "config.json";
  // Truncates the previous input's file, so no bytes carry over; an empty input leaves an empty
  // layer.
  qv::fuzz::WriteFile(layer, data, size);
  Config::Load({std::filesystem::path(QV_SOURCE_DIR) / "content/config.json", layer});
  // The results are dropped: these reads exercise the getters on whatever the layer holds, without
  // checking values.
  Config::GetString("net.gameServerHost", "127.0.0.1");
  Config::GetInt("net.gameServerPort", 23839);
  Config::GetSeconds("net.connectTimeoutSeconds", 10);
  Config::GetFloat("net.httpTimeoutSeconds", 30);
  Config::GetBool("ui.fontIndex", false);
  Config::Has("sdk.wechatAppKey");
  Config::DescribeForLog();
  return 0;
}
