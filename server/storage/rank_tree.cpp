/*
 * Works out which Fenwick tree rows to read or change, without touching the database itself.
 * Prefix reads step down by clearing the lowest set bit; updates step up by adding it. Both walks
 * meet in exactly one node when the updated index lies within the prefix, so sums count it once.
 */
#include "server/storage/rank_tree.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "server/storage/storage.h"

namespace qv::server {
namespace {

void CheckIndex(std::int64_t index) {
  if (index < 0 || index > kRankDomain) throw StorageError("rank index out of range");
}

auto Key(const RankNode& n) { return std::tuple(static_cast<int>(n.tree), n.bucket, n.node); }

}  // namespace

std::vector<RankNode> RankPrefixNodes(RankTree tree, std::int64_t bucket, std::int64_t index) {
  CheckIndex(index);
  std::vector<RankNode> nodes;
  // Index 13 yields nodes 13, 12 and 8, covering 13, 9..12 and 1..8.
  for (std::int64_t i = index; i > 0; i -= i & -i) nodes.push_back({tree, bucket, i});
  return nodes;
}

void RankDeltas::Add(RankTree tree, std::int64_t bucket, std::int64_t index, std::int64_t delta) {
  CheckIndex(index);
  // Zero has no lowest set bit, so the loop below would never advance.
  if (index == 0) throw StorageError("rank index out of range");
  // Index 5 touches 5, 6, 8, 16 and so on, ending at kRankDomain, a power of two, which therefore
  // holds the total.
  for (std::int64_t i = index; i <= kRankDomain; i += i & -i)
    raw.push_back({{tree, bucket, i}, delta});
}

std::vector<RankDelta> RankDeltas::Merged() const {
  std::map<std::tuple<int, std::int64_t, std::int64_t>, RankDelta> merged;
  for (const auto& d : raw) {
    auto [it, inserted] = merged.try_emplace(Key(d.at), d);
    if (!inserted) it->second.delta += d.delta;
  }
  std::vector<RankDelta> out;
  for (const auto& [key, d] : merged) {
    if (d.delta != 0) out.push_back(d);
  }
  return out;
}

std::vector<RankDelta> BuildRankTree(
    RankTree tree, std::int64_t bucket,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& counts) {
  std::map<std::int64_t, std::int64_t> nodes;
  for (auto [index, count] : counts) {
    CheckIndex(index);
    if (index == 0) throw StorageError("rank index out of range");
    for (std::int64_t i = index; i <= kRankDomain; i += i & -i) nodes[i] += count;
  }
  std::vector<RankDelta> out;
  out.reserve(nodes.size());
  // Map iteration gives ascending node order.
  for (auto [node, n] : nodes) out.push_back({{tree, bucket, node}, n});
  return out;
}

}  // namespace qv::server
