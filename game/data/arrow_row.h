#pragma once
// ArrowRow: a row of "ArrowTable". One arrow type; heroes and enemies shoot it.

#include <iterator>
#include <string>
#include <string_view>

#include "game/data/base_row.h"

namespace qv::game {

class ArrowRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "ArrowRow";
  static constexpr const char* kTableName = "ArrowTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},           {"Name", ColumnKind::Text},
      {"Description", ColumnKind::Text}, {"Icon", ColumnKind::Resource},
      {"Prefab", ColumnKind::Resource},  {"Price", ColumnKind::Int},
      {"PriceString", ColumnKind::Text}, {"Damage", ColumnKind::Int},
      {"DelayDamage", ColumnKind::Int},  {"SlowTime", ColumnKind::Int},
      {"FrozenTime", ColumnKind::Int},   {"AimingLine", ColumnKind::Int},
      {"Notes", ColumnKind::Notes},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  std::string Description;
  std::string Icon;
  std::string Prefab;
  int Price = 0;
  std::string PriceString;
  int Damage = 0;
  int DelayDamage = 0;
  int SlowTime = 0;
  int FrozenTime = 0;
  int AimingLine = 0;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
