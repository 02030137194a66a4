#pragma once
// HeroRow: a row of "HeroTable". One playable hero.

#include <iterator>
#include <string>
#include <string_view>

#include "game/data/base_row.h"

namespace qv::game {

class HeroRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "HeroRow";
  static constexpr const char* kTableName = "HeroTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},
      {"Name", ColumnKind::Text},
      {"Description", ColumnKind::Text},
      {"Icon", ColumnKind::Resource},
      {"PrefabPlatform", ColumnKind::Resource},
      {"NetPlayer", ColumnKind::Resource},
      {"PrefabShow", ColumnKind::Resource},
      {"Price", ColumnKind::Int},
      {"PriceString", ColumnKind::Text},
      {"Health", ColumnKind::Int},
      {"HeadCrit", ColumnKind::Int},
      {"AimingSpeed", ColumnKind::Int},
      {"MaxPower", ColumnKind::Int},
      {"Notes", ColumnKind::Notes},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  std::string Description;
  std::string Icon;
  std::string PrefabPlatform;
  std::string NetPlayer;
  std::string PrefabShow;
  int Price = 0;
  std::string PriceString;
  int Health = 0;
  int HeadCrit = 0;
  int AimingSpeed = 0;
  int MaxPower = 0;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
