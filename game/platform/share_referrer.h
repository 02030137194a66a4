#pragma once
// A visit that came through a shared link (/play/?from=share&ref=N, from the share
// page's second button): the sharing player's user id is kept in the profile as
// shareReferrer, the first one seen. No reward is attached to it.

#include <optional>
#include <string_view>

namespace qv::game {

/// The referrer a page address's query names ("?from=share&ref=123456"): a six-digit
/// user id, or nothing when the visit did not come from a share or the id is not one.
std::optional<int> ShareReferrerFromQuery(std::string_view query);

/// Stores the query's referrer unless the profile already has one; true when stored.
bool RememberShareReferrer(std::string_view query);

}  // namespace qv::game
