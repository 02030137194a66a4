/*
 * Fills a level row by position, in the order of kColumns.
 */
#include "game/data/level_row.h"

namespace qv::game {

bool LevelRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  // Zones and vectors are semicolon lists inside one field, so the comma split leaves them whole.
  HeroZone = ToRect(f[2]);
  EnemyList = ToListInt(f[3]);
  EnemyZone = ToRect(f[4]);
  EnemyExists = ToInt(f[5]);
  BlockPos = ToVector2(f[6]);
  BlockScale = ToVector2(f[7]);
  Arrows = ToInt(f[8]);
  Coins = ToInt(f[9]);
  NextCoins = ToInt(f[10]);
  return Id != 0;
}

}  // namespace qv::game
