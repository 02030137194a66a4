/*
 * Turns a UID into the lowercase hex SHA-256 digest that the database stores and searches by,
 * throwing StorageError if OpenSSL cannot compute it.
 */
#include "server/storage/uid_hash.h"

#include <openssl/evp.h>

#include "server/storage/storage.h"

namespace qv::server {

std::string UidHash(std::string_view uid) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(uid.data(), uid.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw StorageError("cannot hash a UID");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first: byte 0x3f becomes "3f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace qv::server
