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
void ReadAs(std::string_view text) {
  qv::game::Table<T> table;
  table.LoadData(text);
  for (const T* row : table.GetRows())
    if (table.GetRow(row->Id) != row) __builtin_trap();
  table.GetRow(-12345);
  (void)table.FirstRow();
  (void)table.LastRow();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::game;
  // The stored form is the complement of the text: decoding it is part of the reader.
  std::vector<uint8_t> stored(data, data + size);
  for (uint8_t& b : stored) b = uint8_t(~b);
  std::string text = TableBase::Decrypt(std::move(stored));
  ReadAs<AppleRow>(text);
  ReadAs<ArrowRow>(text);
  ReadAs<EndlessRow>(text);
  ReadAs<EnemyRow>(text);
  ReadAs<HeroRow>(text);
  ReadAs<HunterRow>(text);
  ReadAs<LevelRow>(text);
  ReadAs<RankRow>(text);
  ReadAs<StoreRow>(text);

  // The check reads a source too (any line ends), and every table as the same text.
  std::vector<TableSource> sources;
  bool asSource = size > 0 && (data[0] & 1);
  for (const std::string& name : TableCheck::TableNames())
    sources.push_back({name, name + ".csv", asSource ? std::string(text) : text, !asSource});
  TableCheck::CheckSources(sources, {});
  return 0;
}
