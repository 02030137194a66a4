/*
 * Runs the operator's commands against the service database and turns each outcome into an exit
 * status plus text on `out` or `err`. RunAdminCommand is the entry: it handles `backup` itself,
 * straight on the SQLite file, and passes the other commands to Run with an opened Storage. Run
 * checks the argument count, resolves WHO to an identity key where the command takes one, and then
 * acts on that key. Helpers give up by throwing Failure, which RunAdminCommand catches, so
 * commands need no error returns of their own.
 */
#include "server/admin/admin_commands.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <thread>

#include "server/config.h"
#include "server/http/http_text.h"
#include "server/storage/storage.h"

namespace qv::server {

const char* const kAdminUsage =
    "usage: quivra-server admin [--config FILE] [--db SPEC] COMMAND\n"
    "\n"
    "On the database the service uses (its settings' \"database\", or --db), while it runs:\n"
    "  ban WHO [--reason TEXT]   refuse WHO's logins, take it out of both rankings and end\n"
    "                            its running duel (a running server notices within seconds)\n"
    "  unban WHO                 undo a ban; its scores and duel figures come back\n"
    "  rename WHO NEW            the operator's rename (the player keeps its own one rename)\n"
    "  reset-scores WHO          clear WHO's best score and duel figures\n"
    "  show WHO                  WHO's figures, as one JSON object\n"
    "  stats                     counts of identities, bans, scores and duels (JSON)\n"
    "  backup PATH               a consistent copy of a SQLite database (SQLite's online\n"
    "                            backup); for PostgreSQL use pg_dump\n"
    "  export                    every identity as JSON lines: nickname, tag, scores, duel\n"
    "                            figures; never a credential\n"
    "\n"
    "WHO is a nickname or a UID tag as the server's log shows it (u: and hex digits).\n";

namespace {

using Json = nlohmann::json;

// Keeps at most the first ten characters of the hash, so a hash starting 3f9a01c2de77 is shown as
// u:3f9a01c2de.
std::string Tag(const std::string& uidHash) { return "u:" + uidHash.substr(0, 10); }

// Json here is the plain nlohmann::json, which sorts its keys, so the output order is alphabetical
// and not the order written below. "bestScore" is present even without a score, as null; the two
// ban members appear only for a banned identity.
Json ToJson(const IdentityFigures& f) {
  Json j = {{"nickname", f.nickname}, {"tag", Tag(f.uidHash)},    {"renamed", f.renamed},
            {"bestScore", nullptr},   {"pkCount", f.pkCount},     {"pkVictory", f.pkVictory},
            {"pkDefeat", f.pkDefeat}, {"createdAt", f.createdAt}, {"banned", f.banned}};
  if (f.bestScore) j["bestScore"] = *f.bestScore;
  if (f.banned) {
    j["banReason"] = f.banReason;
    j["bannedAt"] = f.bannedAt;
  }
  return j;
}

// Indent -1 keeps the text on one line, which the JSON-lines export depends on. The replace
// handler substitutes invalid UTF-8 in a nickname or reason; the default handler would throw and
// end an export midway.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Thrown to abandon a command; `status` becomes the exit status, 1 for a command that cannot be
// done and 2 for wrong usage. It does not derive from std::exception, so it needs its own catch
// clause.
struct Failure {
  int status;
  std::string message;
};

/// The one identity `who` names.
std::string Resolve(Storage& storage, const std::string& who) {
  auto keys = storage.FindIdentityKeys(who);
  if (keys.empty()) throw Failure{1, "no identity is named " + who};
  // An ambiguous name is never settled by picking one: the command stops before changing anything
  // and lists the tags to choose from.
  if (keys.size() > 1) {
    std::string tags;
    for (const auto& k : keys) tags += " " + Tag(k);
    throw Failure{1, who + " names more than one identity; give more of its tag:" + tags};
  }
  return keys.front();
}

// Reads the identity afresh, so after a rename it gives the new nickname. Without figures it falls
// back to the bare tag.
std::string Describe(Storage& storage, const std::string& key) {
  auto f = storage.Figures(key);
  return f ? f->nickname + " (" + Tag(key) + ")" : Tag(key);
}

// `count` includes the command word itself: `show WHO` is 2, `stats` is 1.
void Expect(const std::vector<std::string>& words, std::size_t count) {
  if (words.size() != count)
    throw Failure{2, std::string("wrong number of arguments\n") + kAdminUsage};
}

// Takes `words` by value because `ban` removes its option from the list.
int Run(Storage& storage, const std::string& spec, std::vector<std::string> words,
        std::ostream& out) {
  // This reference stays valid through the erase in `ban`, which starts at index 1 or later and so
  // never moves the first element.
  const std::string& command = words.front();
  if (command == "ban") {
    std::string reason;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "--reason") {
        if (i + 1 >= words.size()) throw Failure{2, "--reason needs a text"};
        reason = words[i + 1];
        // Cuts the option and its text out wherever they stand, so the count check sees only the
        // command and WHO: `ban X --reason spam` has 4 words, the option is at i = 2, and 2 words
        // remain. Only the first --reason is taken; a second one stays in the list and fails the
        // check.
        words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
        break;
      }
    }
    Expect(words, 2);
    auto key = Resolve(storage, words[1]);
    bool done = storage.Ban(key, reason);
    out << (done ? "banned " : "already banned: ") << Describe(storage, key) << "\n";
    return 0;
  }
  if (command == "unban") {
    Expect(words, 2);
    auto key = Resolve(storage, words[1]);
    bool done = storage.Unban(key);
    out << (done ? "unbanned " : "not banned: ") << Describe(storage, key) << "\n";
    return 0;
  }
  if (command == "rename") {
    Expect(words, 3);
    auto key = Resolve(storage, words[1]);
    // The nickname rules are checked before the storage is asked, so a refused name changes
    // nothing.
    if (auto refusal = NicknameRefusal(words[2])) throw Failure{1, "refused: " + *refusal};
    switch (storage.OperatorRename(key, words[2])) {
      case RenameResult::Ok:
        out << "renamed " << words[1] << " to " << Describe(storage, key) << "\n";
        return 0;
      case RenameResult::NicknameTaken:
        throw Failure{1, words[2] + " is taken by another identity"};
      default: throw Failure{1, "no identity is named " + words[1]};
    }
  }
  if (command == "reset-scores") {
    Expect(words, 2);
    auto key = Resolve(storage, words[1]);
    storage.ResetScores(key);
    out << "scores reset: " << Describe(storage, key) << "\n";
    return 0;
  }
  if (command == "show") {
    Expect(words, 2);
    auto key = Resolve(storage, words[1]);
    auto figures = storage.Figures(key);
    // Resolve and Figures are separate calls, so a key just found may still have no figures here.
    if (!figures) throw Failure{1, "no identity is named " + words[1]};
    out << Dump(ToJson(*figures)) << "\n";
    return 0;
  }
  if (command == "stats") {
    Expect(words, 1);
    auto s = storage.Stats();
    Json j = {{"identities", s.identities}, {"banned", s.banned}, {"withScore", s.withScore},
              {"withDuels", s.withDuels},   {"duels", s.duels},   {"shares", s.shares},
              {"topScore", nullptr}};
    if (s.topScore) j["topScore"] = *s.topScore;
    out << Dump(j) << "\n";
    return 0;
  }
  if (command == "export") {
    Expect(words, 1);
    // Each identity is written as the storage hands it over; no list of them is built here.
    storage.ForEachIdentity([&](const IdentityFigures& f) { out << Dump(ToJson(f)) << "\n"; });
    out.flush();
    return 0;
  }
  (void)spec;
  throw Failure{2, "unknown command " + command + "\n" + kAdminUsage};
}

}  // namespace

std::string BackupSqlite(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) return to + " exists already; give a new path";
  // Written beside the target and renamed: a copy cut short never looks whole.
  std::string partial = to + ".partial";
  // A leftover from an interrupted run is dropped so the copy starts from a new file. A missing
  // one is no error.
  std::filesystem::remove(partial, ec);
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  std::string error;
  // Opened read-only and without the create flag, so a wrong source path fails here and leaves no
  // empty database behind.
  if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = "cannot open " + from + ": " + sqlite3_errmsg(src);
  } else if (sqlite3_open_v2(partial.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr) != SQLITE_OK) {
    error = "cannot create " + partial + ": " + sqlite3_errmsg(dst);
  } else {
    sqlite3_busy_timeout(src, 10000);
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) {
      error = std::string("backup: ") + sqlite3_errmsg(dst);
    } else {
      // All pages in one step: one read transaction, so one consistent snapshot;
      // in WAL mode the server goes on writing meanwhile.
      int rc;
      // The deadline is looked at only after a step that found the database locked, so it limits
      // the waiting and does not cut off a copy that is progressing. One step may itself wait up
      // to the 10 seconds of the busy timeout.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // Finishing releases the backup object and must come before `dst` is closed. `rc` keeps the
      // last step's result: after the deadline it is still busy or locked, and anything but
      // SQLITE_DONE becomes an error.
      sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE) error = std::string("backup: ") + sqlite3_errstr(rc);
    }
  }
  if (error.empty()) {
    // The copy is a database of its own: no WAL left beside it.
    char* message = nullptr;
    if (sqlite3_exec(dst, "PRAGMA journal_mode = DELETE; PRAGMA quick_check;", nullptr, nullptr,
                     &message) != SQLITE_OK) {
      error = std::string("the copy does not check out: ") + (message ? message : "?");
      sqlite3_free(message);
    }
  }
  // Both handles are closed on every path, failed opens included, since SQLite wants a handle
  // closed even then and ignores null. The copy must be closed before it is renamed.
  sqlite3_close(src);
  sqlite3_close(dst);
  if (error.empty()) {
    std::filesystem::rename(partial, to, ec);
    if (ec) error = "cannot move the copy to " + to + ": " + ec.message();
  }
  // Whatever failed, the partial file goes, so a failed backup leaves nothing under either name.
  if (!error.empty()) std::filesystem::remove(partial, ec);
  return error;
}

int RunAdminCommand(const std::string& spec, const std::vector<std::string>& words,
                    std::ostream& out, std::ostream& err) {
  if (words.empty()) {
    err << kAdminUsage;
    return 2;
  }
  // Handled before OpenStorage because it needs the database file itself and not a Storage.
  if (words.front() == "backup") {
    if (words.size() != 2) {
      err << kAdminUsage;
      return 2;
    }
    // rfind with position 0 tests the prefix only. "sqlite:" has 7 characters, so substr(7) below
    // turns sqlite:/data/q.db into /data/q.db.
    if (spec.rfind("sqlite:", 0) != 0) {
      err << "quivra-server admin: backup copies SQLite databases; for PostgreSQL use pg_dump, "
             "e.g.\n"
             "  pg_dump --format=custom --file=quivra.dump 'postgresql://…'\n";
      return 2;
    }
    std::string error = BackupSqlite(spec.substr(7), words[1]);
    if (!error.empty()) {
      err << "quivra-server admin: " << error << "\n";
      return 2;
    }
    out << "backed up " << MaskDatabaseSpec(spec) << " to " << words[1] << "\n";
    return 0;
  }
  // A mistyped path would make a new, empty database and report on that.
  std::error_code ec;
  if (spec.rfind("sqlite:", 0) == 0 && !std::filesystem::exists(spec.substr(7), ec)) {
    err << "quivra-server admin: there is no database at " << spec.substr(7) << "\n";
    return 2;
  }
  // Opening is inside the try as well, so a database that cannot be opened gives a message and
  // status 2 like any later storage error.
  try {
    auto storage = OpenStorage(spec);
    return Run(*storage, spec, words, out);
  } catch (const Failure& f) {
    err << "quivra-server admin: " << f.message << "\n";
    return f.status;
  } catch (const std::exception& e) {
    err << "quivra-server admin: " << MaskDatabaseSpec(spec) << ": " << e.what() << "\n";
    return 2;
  }
}

}  // namespace qv::server
