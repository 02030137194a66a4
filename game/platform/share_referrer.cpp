/*
 * Takes a player id out of a page query by strict matching and stores it once in the preferences.
 * Fields are compared as raw text with no percent-decoding, and a query that fails a check leaves
 * the preferences untouched.
 */
#include "game/platform/share_referrer.h"

#include <charconv>
#include <string>

#include "engine/core/log.h"
#include "engine/core/prefs.h"

namespace qv::game {
namespace {

constexpr const char* kKey = "shareReferrer";

// The value of `name` in a query string; fields given twice count as absent, since
// which one a server or a page would believe is anyone's guess.
std::optional<std::string_view> Field(std::string_view query, std::string_view name) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  std::optional<std::string_view> found;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = part.find('=');
    // Without an '=' eq is npos and the whole part is the name, so a bare "ref" counts as present
    // with an empty value.
    if (part.substr(0, eq) != name) continue;
    if (found) return std::nullopt;
    found = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
  }
  return found;
}

}  // namespace

std::optional<int> ShareReferrerFromQuery(std::string_view query) {
  auto from = Field(query, "from");
  auto ref = Field(query, "ref");
  if (!from || *from != "share" || !ref || ref->size() != 6) return std::nullopt;
  int id = 0;
  auto [end, ec] = std::from_chars(ref->data(), ref->data() + ref->size(), id);
  // Six characters alone do not make an id: "12345x" stops the parse early, and "012345" parses to
  // 12345, which is below 100000.
  if (ec != std::errc() || end != ref->data() + ref->size() || id < 100000) return std::nullopt;
  return id;
}

bool RememberShareReferrer(std::string_view query) {
  auto id = ShareReferrerFromQuery(query);
  if (!id || Prefs::HasKey(kKey)) return false;
  Prefs::SetInt(kKey, *id);
  Prefs::Save();
  QV_LOG_INFO("visit through a shared link of player " << *id);
  return true;
}

}  // namespace qv::game
