#pragma once
// The rank structure behind "my rank" in a million identities: Fenwick trees
// stored as rows (tree, bucket, node) → count. Counting the identities above
// one score then reads about 32 rows instead of scanning an index, and a post
// that raises a best score touches about 64 rows in the same transaction, so
// the counts are exact for every server instance on one database.
//
//   score tree:     index best score + 1 over every identity with a score
//   score ties:     one per score (the bucket), index tie block + 1: the
//                   identities that reached that score, by when they did
//   pk wins tree:   index wins + 1 over every identity with a counted duel
//   pk duels trees: one per wins value (the bucket), index duels fought
//
// Ties on a score go by best_order, a counter taken when a best is set. The
// tie trees count by blocks of kTieBlock orders; only the asking identity's
// own block is counted row by row, so a large tie costs a few rows too.
//
// Indices run 1..kRankDomain; scores, wins, duel counts and blocks stay below it.

#include <cstdint>
#include <vector>

namespace qv::server {

constexpr std::int64_t kRankDomain = std::int64_t{1} << 31;

enum class RankTree : int { Score = 1, PkWins = 2, PkDuels = 3, ScoreTies = 4 };

constexpr int kTieBlockShift = 14;
constexpr std::int64_t kTieBlock = std::int64_t{1} << kTieBlockShift;
/// The tie tree index of a best_order.
inline std::int64_t TieIndex(std::int64_t order) { return (order >> kTieBlockShift) + 1; }

struct RankNode {
  RankTree tree;
  std::int64_t bucket = 0;
  std::int64_t node = 0;
  friend bool operator==(const RankNode&, const RankNode&) = default;
};

struct RankDelta {
  RankNode at;
  std::int64_t delta = 0;
};

/// The nodes whose sum is the count at indices 1..index (none for index 0).
std::vector<RankNode> RankPrefixNodes(RankTree tree, std::int64_t bucket, std::int64_t index);

/// The node holding the tree's total count.
inline RankNode RankTotalNode(RankTree tree, std::int64_t bucket) {
  return {tree, bucket, kRankDomain};
}

/// Changes to the trees, merged per node and sorted, so that concurrent
/// transactions lock rows in one order and cannot deadlock on them.
class RankDeltas {
 public:
  void Add(RankTree tree, std::int64_t bucket, std::int64_t index, std::int64_t delta);
  /// Sorted by (tree, bucket, node); nodes whose changes cancel are left out.
  std::vector<RankDelta> Merged() const;

 private:
  std::vector<RankDelta> raw;
};

/// Counts per index → the tree's node rows (for rebuilding a tree in bulk).
std::vector<RankDelta> BuildRankTree(
    RankTree tree, std::int64_t bucket,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& counts);

}  // namespace qv::server
