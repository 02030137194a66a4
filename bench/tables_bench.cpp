// Parsing all nine shipped tables from their stored bytes, as the game does at start
// (budget: 2 ms for the nine together).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/data/table_manager.h"

namespace {

using namespace qv::game;

// The stored form built from the sources exactly as quivra-table encode writes it.
std::vector<uint8_t> Stored(const char* table) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/content/tables/" + table + ".csv",
                   std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), {});
  return TableBase::Encrypt(TableBase::SourceToTableText(source));
}

struct Shipped {
  std::vector<std::vector<uint8_t>> bytes;
  size_t total = 0;
  Shipped() {
    for (const char* t : {AppleRow::kTableName, ArrowRow::kTableName, EndlessRow::kTableName,
                          EnemyRow::kTableName, HeroRow::kTableName, HunterRow::kTableName,
                          LevelRow::kTableName, RankRow::kTableName, StoreRow::kTableName}) {
      bytes.push_back(Stored(t));
      total += bytes.back().size();
    }
  }
};

template <class T>
int Parse(const std::vector<uint8_t>& bytes) {
  Table<T> table;
  table.LoadData(TableBase::Decrypt(bytes));
  return table.RowCount();
}

void BM_ParseAllNineTables(benchmark::State& state) {
  static const Shipped shipped;
  int rows = 0;
  for (auto _ : state) {
    const auto& b = shipped.bytes;
    rows = Parse<AppleRow>(b[0]) + Parse<ArrowRow>(b[1]) + Parse<EndlessRow>(b[2]) +
           Parse<EnemyRow>(b[3]) + Parse<HeroRow>(b[4]) + Parse<HunterRow>(b[5]) +
           Parse<LevelRow>(b[6]) + Parse<RankRow>(b[7]) + Parse<StoreRow>(b[8]);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = rows;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shipped.total));
}
BENCHMARK(BM_ParseAllNineTables)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
