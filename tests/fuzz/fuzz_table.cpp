// Data tables in their decoded form, read as every row type, and the designers' check.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/data/apple_row.h"
#include "game/data/arrow_row.h"
#include "game/data/endless_row.h"
#include "game/data/enemy_row.h"
#include "game/data/hero_row.h"
#include "game/data/hunter_row.h"
#include "game/data/level_row.h"
#include "game/data/rank_row.h"
#include "game/data/store_row.h"
#include "game/data/table.h"
#include "game/data/table_check.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

template <class T>
const char* ReadAs(std::string_view text) {
  qv::game::Table<T> table;
  table.LoadData(text);
  for (const T* row : table.GetRows())
    if (table.GetRow(row->Id) != row) __builtin_trap();
  table.GetRow(-12345);
  (void)table.FirstRow();
  (void)table.LastRow();
  return T::kTableName;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::game;
  if (size == 0) return 0;
  // The first byte picks the row type (one per run keeps the runs quick), the rest is the
  // table's text. It goes through the stored form and back, as the game reads it.
  std::string text = TableBase::Decrypt(
      TableBase::Encrypt(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)));
  const char* name = nullptr;
  switch (data[0] % 9) {
    case 0: name = ReadAs<AppleRow>(text); break;
    case 1: name = ReadAs<ArrowRow>(text); break;
    case 2: name = ReadAs<EndlessRow>(text); break;
    case 3: name = ReadAs<EnemyRow>(text); break;
    case 4: name = ReadAs<HeroRow>(text); break;
    case 5: name = ReadAs<HunterRow>(text); break;
    case 6: name = ReadAs<LevelRow>(text); break;
    case 7: name = ReadAs<RankRow>(text); break;
    default: name = ReadAs<StoreRow>(text); break;
  }
  // The designers' check of the same table, read as a source (any line ends) or stored.
  bool asSource = data[0] & 0x80;
  TableCheck::CheckSources({{name, std::string(name) + ".csv", text, !asSource}}, {});
  return 0;
}
