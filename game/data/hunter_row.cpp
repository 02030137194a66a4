/*
 * Fills a hunter row by position; EnemyList splits further on semicolons within its field.
 */
#include "game/data/hunter_row.h"

namespace qv::game {

bool HunterRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  EnemyList = ToListInt(f[2]);
  return Id != 0;
}

}  // namespace qv::game
