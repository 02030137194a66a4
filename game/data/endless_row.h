#pragma once
// EndlessRow: a row of "EndlessTable". One stage of the endless mode, picked by the running score.

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/base_row.h"

namespace qv::game {

class EndlessRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "EndlessRow";
  static constexpr const char* kTableName = "EndlessTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},
      {"Name", ColumnKind::Text},
      {"EnemyList", ColumnKind::IntList},
      {"EnemyZone", ColumnKind::Rect},
      {"Notes", ColumnKind::Notes},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  std::vector<int> EnemyList;
  Rect EnemyZone;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
