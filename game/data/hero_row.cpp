/*
 * Fills a hero row by field position, in the order of kColumns.
 */
#include "game/data/hero_row.h"

namespace qv::game {

bool HeroRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  // A short line fails before any member changes; this also keeps the fixed indexes below in
  // range.
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  Description = ToString(f[2]);
  Icon = ToString(f[3]);
  PrefabPlatform = ToString(f[4]);
  NetPlayer = ToString(f[5]);
  PrefabShow = ToString(f[6]);
  Price = ToInt(f[7]);
  PriceString = ToString(f[8]);
  Health = ToInt(f[9]);
  HeadCrit = ToInt(f[10]);
  AimingSpeed = ToInt(f[11]);
  MaxPower = ToInt(f[12]);
  return Id != 0;
}

}  // namespace qv::game
