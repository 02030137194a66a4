/*
 * Fills an AppleRow from one separated text line, refusing short lines and a zero Id.
 */
#include "game/data/apple_row.h"

namespace qv::game {

bool AppleRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  EnemyList = ToListInt(f[2]);
  EnemyZone = ToRect(f[3]);
  return Id != 0;
}

}  // namespace qv::game
