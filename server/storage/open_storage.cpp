/*
 * Chooses the backend by the spec's prefix and returns it with its schema up to date.
 */
#include "server/storage/postgres_storage.h"
#include "server/storage/sqlite_storage.h"
#include "server/storage/storage.h"

namespace qv::server {

std::unique_ptr<Storage> OpenStorage(const std::string& spec) {
  std::unique_ptr<Storage> storage;
  if (spec.starts_with("sqlite:")) {
    // Drops the seven characters of "sqlite:", so sqlite:/tmp/a.db opens /tmp/a.db.
    storage = std::make_unique<SqliteStorage>(spec.substr(7));
  } else if (spec.starts_with("postgresql://") || spec.starts_with("postgres://")) {
    storage = std::make_unique<PostgresStorage>(spec);
  } else {
    // The spec may carry a password: never echo it.
    throw StorageError("unsupported database (expected sqlite:PATH or postgresql://…)");
  }
  // If this throws, the unique_ptr destroys the backend.
  storage->Migrate();
  return storage;
}

}  // namespace qv::server
