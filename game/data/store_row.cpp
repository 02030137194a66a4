/*
 * Fills a store product from one table line by column position; an Id of 0 makes Convert fail,
 * which ends the table's load.
 */
#include "game/data/store_row.h"

namespace qv::game {

bool StoreRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  Description = ToString(f[2]);
  Icon = ToString(f[3]);
  Price = ToFloat(f[4]);
  PriceString = ToString(f[5]);
  Video = ToInt(f[6]);
  Coins = ToInt(f[7]);
  PayID = ToString(f[9]);
  return Id != 0;
}

}  // namespace qv::game
