#pragma once
// HunterRow: a row of "HunterTable". The hunter mode's birds (only the first row is read).

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/base_row.h"

namespace qv::game {

class HunterRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "HunterRow";
  static constexpr const char* kTableName = "HunterTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},
      {"Name", ColumnKind::Text},
      {"EnemyList", ColumnKind::IntList},
      {"Notes", ColumnKind::Notes},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  std::vector<int> EnemyList;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
