#pragma once
// What both storage backends share for the operators' commands: the figures a
// ban takes out of the rankings, and the UidTag an operator copies from a log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/storage/rank_tree.h"

namespace qv::server {

/// The ranked part of an identity: its best score (with the order it was set
/// in, for ties) and its duel figures.
struct RankedFigures {
  std::optional<std::int64_t> bestScore;
  std::int64_t bestOrder = 0;
  std::int64_t pkCount = 0;
  std::int64_t pkVictory = 0;
  std::int64_t pkDefeat = 0;
};

/// Adds what the figures count for in the rank trees (sign +1), or takes it away (-1).
void AddRanked(RankDeltas& deltas, const RankedFigures& figures, int sign);

/// The figures kept through a ban, with what was counted while it lasted: the
/// better best score (the kept one on a tie) and the duels of both.
RankedFigures MergeRanked(const RankedFigures& kept, const RankedFigures& meanwhile);

/// "u:" and 6 to 64 hex digits (a UidTag, or more of the hash): the digits in
/// lower case, the head of a uid hash. Anything else: none.
std::optional<std::string> UidTagPrefix(std::string_view text);

}  // namespace qv::server
