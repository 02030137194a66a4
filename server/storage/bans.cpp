/*
 * Turns an identity's ranked figures into rank tree changes, merges figures kept through a ban
 * with newer ones, and checks a uid tag typed by an operator.
 */
#include "server/storage/bans.h"

#include <cctype>

namespace qv::server {

void AddRanked(RankDeltas& deltas, const RankedFigures& f, int sign) {
  if (f.bestScore) {
    // Positions start at 1: a best score of 250 counts at 251 in the Score tree and in bucket 250
    // of the ties.
    deltas.Add(RankTree::Score, 0, *f.bestScore + 1, sign);
    deltas.Add(RankTree::ScoreTies, *f.bestScore, TieIndex(f.bestOrder), sign);
  }
  if (f.pkCount > 0) {
    deltas.Add(RankTree::PkWins, 0, f.pkVictory + 1, sign);
    // PkDuels is bucketed by wins: 3 wins in 5 duels count at 5 in bucket 3.
    deltas.Add(RankTree::PkDuels, f.pkVictory, f.pkCount, sign);
  }
}

RankedFigures MergeRanked(const RankedFigures& kept, const RankedFigures& meanwhile) {
  RankedFigures out = kept;
  if (meanwhile.bestScore && (!kept.bestScore || *meanwhile.bestScore > *kept.bestScore)) {
    out.bestScore = meanwhile.bestScore;
    out.bestOrder = meanwhile.bestOrder;
  }
  out.pkCount += meanwhile.pkCount;
  out.pkVictory += meanwhile.pkVictory;
  out.pkDefeat += meanwhile.pkDefeat;
  return out;
}

std::optional<std::string> UidTagPrefix(std::string_view text) {
  if (!text.starts_with("u:")) return std::nullopt;
  text.remove_prefix(2);
  if (text.size() < 6 || text.size() > 64) return std::nullopt;
  std::string out;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace qv::server
