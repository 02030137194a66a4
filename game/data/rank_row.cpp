/*
 * Fills a ranking row by position; a short line or an id of 0 rejects it.
 */
#include "game/data/rank_row.h"

namespace qv::game {

bool RankRow::Convert(std::string_view line) {
  auto f = Split(line, kFieldSeparator);
  if (f.size() < kFieldCount) return false;
  Id = ToInt(f[0]);
  Name = ToString(f[1]);
  Score = ToInt(f[2]);
  MyRank = ToInt(f[3]);
  return Id != 0;
}

}  // namespace qv::game
