/*
 * Fills an ArrowRow from one separated text line, field by field.
 */
#include "game/data/arrow_row.h"

namespace qv::game {

bool ArrowRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  // Twelve fields are too few, although the thirteenth, the notes, is not read.
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  Description = ToString(f[2]);
  Icon = ToString(f[3]);
  Prefab = ToString(f[4]);
  Price = ToInt(f[5]);
  PriceString = ToString(f[6]);
  Damage = ToInt(f[7]);
  DelayDamage = ToInt(f[8]);
  SlowTime = ToInt(f[9]);
  FrozenTime = ToInt(f[10]);
  AimingLine = ToInt(f[11]);
  return Id != 0;
}

}  // namespace qv::game
