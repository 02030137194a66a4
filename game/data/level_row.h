#pragma once
// LevelRow: a row of "LevelTable". One campaign level; ids run 1, 2, ... so RowCount is the last
// level.

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/base_row.h"

namespace qv::game {

class LevelRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "LevelRow";
  static constexpr const char* kTableName = "LevelTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},           {"Name", ColumnKind::Text},
      {"HeroZone", ColumnKind::Rect},    {"EnemyList", ColumnKind::IntList},
      {"EnemyZone", ColumnKind::Rect},   {"EnemyExists", ColumnKind::Int},
      {"BlockPos", ColumnKind::Vector2}, {"BlockScale", ColumnKind::Vector2},
      {"Arrows", ColumnKind::Int},       {"Coins", ColumnKind::Int},
      {"NextCoins", ColumnKind::Int},    {"Notes", ColumnKind::Notes},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  Rect HeroZone;
  std::vector<int> EnemyList;
  Rect EnemyZone;
  int EnemyExists = 0;
  glm::vec2 BlockPos;
  glm::vec2 BlockScale;
  int Arrows = 0;
  int Coins = 0;
  int NextCoins = 0;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
