#pragma once
// EnemyRow: a row of "EnemyTable". One computer-controlled opponent.

#include <iterator>
#include <string>
#include <string_view>

#include "game/data/base_row.h"

namespace qv::game {

class EnemyRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "EnemyRow";
  static constexpr const char* kTableName = "EnemyTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},           {"Name", ColumnKind::Text},
      {"Description", ColumnKind::Text}, {"Prefab", ColumnKind::Resource},
      {"Health", ColumnKind::Int},       {"HeadCrit", ColumnKind::Int},
      {"SleepTime", ColumnKind::Int},    {"AimingSpeed", ColumnKind::Int},
      {"MaxPower", ColumnKind::Int},     {"ArrowId", ColumnKind::Int},
      {"Coins", ColumnKind::Int},        {"Score", ColumnKind::Int},
      {"Notes", ColumnKind::Notes},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  std::string Description;
  std::string Prefab;
  int Health = 0;
  int HeadCrit = 0;
  int SleepTime = 0;
  int AimingSpeed = 0;
  int MaxPower = 0;
  int ArrowId = 0;
  int Coins = 0;
  int Score = 0;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
