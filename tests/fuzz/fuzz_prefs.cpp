// Settings files as the player's disk may hold them: opened, read, changed and saved.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/prefs.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = qv::fuzz::ScratchDir("prefs");
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::Prefs;
  qv::fuzz::ClearDir(Dir());
  auto file = Dir() / "prefs.json";
  qv::fuzz::WriteFile(file, data, size);
  Prefs::Open(file);
  int coins = Prefs::GetInt("coins", 0);
  int next = coins == std::numeric_limits<int>::max() ? 0 : coins + 1;
  std::string name = Prefs::GetString("NICKNAME", "");
  Prefs::SetInt("coins", next);
  Prefs::SetString("NICKNAME", name + "x");
  Prefs::Save();
  Prefs::Close();
  // What was saved must open again without being set aside.
  Prefs::Open(file);
  if (Prefs::GetInt("coins", 0) != next) __builtin_trap();
  Prefs::Close();
  return 0;
}
