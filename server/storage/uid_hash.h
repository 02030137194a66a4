#pragma once
// A UID is a player's only credential, so the database never holds one: it
// keeps the SHA-256 of it (64 hex digits) and finds identities by that. A UID
// carries at least 128 random bits, so a plain hash is enough; a stolen
// database gives no way to sign in as anyone.

#include <string>
#include <string_view>

namespace qv::server {

std::string UidHash(std::string_view uid);

}  // namespace qv::server
