#pragma once
// StoreRow: a row of "StoreTable". One store product; its id is the product number the payment
// bridge credits.

#include <iterator>
#include <string>
#include <string_view>

#include "game/data/base_row.h"

namespace qv::game {

class StoreRow : public BaseRow {
 public:
  static constexpr const char* kTypeName = "StoreRow";
  static constexpr const char* kTableName = "StoreTable";
  /// The columns in file order; a line needs at least this many fields (Notes is
  /// the designers' and is not kept).
  static constexpr ColumnSpec kColumns[] = {
      {"Id", ColumnKind::Int},           {"Name", ColumnKind::Text},
      {"Description", ColumnKind::Text}, {"Icon", ColumnKind::Resource},
      {"Price", ColumnKind::Float},      {"PriceString", ColumnKind::Text},
      {"Video", ColumnKind::Int},        {"Coins", ColumnKind::Int},
      {"Notes", ColumnKind::Notes},      {"PayID", ColumnKind::Text},
  };
  static constexpr size_t kFieldCount = std::size(kColumns);

  std::string Name;
  std::string Description;
  std::string Icon;
  float Price = 0.0f;
  std::string PriceString;
  int Video = 0;
  int Coins = 0;
  std::string PayID;

  bool Convert(std::string_view line) override;
};

}  // namespace qv::game
