#pragma once
// RankRow: a row of "RankTable". A ranking row; loaded with the others, read by nothing.

#include <iterator>
#include <string>
#include <string_view>

#include "game/data/base_row.h"

namespace qv::game {

class RankRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "RankRow";
  static constexpr const char* kTableName = "RankTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},     {"Name", ColumnKind::Text},   {"Score", ColumnKind::Int},
      {"MyRank", ColumnKind::Int}, {"Notes", ColumnKind::Notes},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  int Score = 0;
  int MyRank = 0;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
