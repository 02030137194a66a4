#pragma once
// The player's key-value settings store: int and text values in one JSON file.
//
//   Prefs::Open(Paths::DataDir(true) / "prefs.json");
//   Prefs::SetInt("coins", 120);
//   Prefs::Save();   // committed atomically; only writes when something changed
//
// A key holds one kind of value; setting the other kind replaces it, and reading a key as
// the kind it does not hold gives the default. Before Open the store works in memory only.
// All calls are safe from any thread (one lock), though the game uses it from the main one.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

class Prefs {
 public:
  /// Chooses the file and loads it (closing a store already open, which saves it). Stale
  /// temporary files from interrupted saves are removed. A file that cannot be read or parsed,
  /// or is larger than MaxFileBytes, is renamed to `<file>.corrupt-<timestamp>` with a logged
  /// error and the store starts empty. A value that is neither an int nor text (a number out
  /// of range included) is dropped with a warning, the rest kept.
  static void Open(const std::filesystem::path& file);

  /// Saves pending changes and forgets every value and the file (the orderly quit path).
  static void Close();

  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = "");
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  /// Commits the store when it changed since the last commit: writes a temporary file of its
  /// own (`<file>.tmp-<pid>-<n>`), flushes it to disk and renames it over the file, so a crash
  /// leaves the old or the new state whole. False (with a logged error) when the write failed
  /// or the file would exceed MaxFileBytes; the changes stay pending.
  static bool Save();

  /// Largest settings file read or written (default 16 MiB): a bigger one is set aside on
  /// Open rather than loaded, and a save that would be bigger fails.
  static constexpr size_t kDefaultMaxFileBytes = size_t(16) << 20;
  static void SetMaxFileBytes(size_t bytes);
  static size_t MaxFileBytes();

  /// The file chosen by Open (empty when closed).
  static std::filesystem::path File();

  enum class SaveFault {
    None,
    AfterTempWrite,  ///< Save stops once the temporary file is on disk, as if the process died
  };
  /// Test seam for crash safety: makes every Save stop at the given point and return false.
  static void SetSaveFaultForTesting(SaveFault fault);
};

}  // namespace qv
