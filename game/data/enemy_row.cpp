/*
 * Fills an enemy row by field position, so the indexes must follow the order of kColumns.
 */
#include "game/data/enemy_row.h"

namespace qv::game {

bool EnemyRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  Description = ToString(f[2]);
  Prefab = ToString(f[3]);
  Health = ToInt(f[4]);
  HeadCrit = ToInt(f[5]);
  SleepTime = ToInt(f[6]);
  AimingSpeed = ToInt(f[7]);
  MaxPower = ToInt(f[8]);
  ArrowId = ToInt(f[9]);
  Coins = ToInt(f[10]);
  Score = ToInt(f[11]);
  // An id that does not parse reads as 0 and so rejects the row.
  return Id != 0;
}

}  // namespace qv::game
