#pragma once
// quivra-server admin …: the operator's commands on the service's own database
// (SQLite or PostgreSQL), safe while the service runs: each is one transaction
// under the database's own locking, and a running server sees a ban within
// game.banCheckMs.
//
//   quivra-server admin ban 弓手12 --reason "aim bot"
//   quivra-server admin show u:3f9a01c2de
//   quivra-server admin backup /var/backups/quivra.db

#include <iosfwd>
#include <string>
#include <vector>

namespace qv::server {

extern const char* const kAdminUsage;

/// Runs one command (`words`: the command and its arguments) on the database
/// `spec`. 0 on success, 1 when the command cannot be done (unknown identity, a
/// nickname taken), 2 on a usage or database error; messages go to `err`.
int RunAdminCommand(const std::string& spec, const std::vector<std::string>& words,
                    std::ostream& out, std::ostream& err);

/// Copies a SQLite database with SQLite's online backup API: one consistent
/// snapshot, taken while the server writes on. Refuses to overwrite `to`.
/// Empty on success, else why it failed.
std::string BackupSqlite(const std::string& from, const std::string& to);

}  // namespace qv::server
