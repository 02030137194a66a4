#pragma once
// Where the player's files live: the data directory (settings store, captures)
// and the configuration directory, after the XDG base directory convention.

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv {

class Paths {
 public:
  /// The data directory: the override when set, else `$XDG_DATA_HOME/<app>`, else
  /// `~/.local/share/<app>`. With `create`, the directory is made when missing (a failure is
  /// logged and the path is still returned, so callers degrade at their own write).
  static std::filesystem::path DataDir(bool create = false);

  /// The configuration directory: `$XDG_CONFIG_HOME/<app>`, else `~/.config/<app>`.
  static std::filesystem::path ConfigDir(bool create = false);

  /// Replaces the data directory (the game's `--data-dir`); nullopt goes back to the XDG one.
  static void SetDataDirOverride(std::optional<std::filesystem::path> dir);

  /// The folder name under the XDG bases ("quivra" unless changed before first use).
  static void SetAppName(std::string_view name);

  /// Makes `dir` and its parents; false (and a logged error) when that fails.
  static bool CreateDirectory(const std::filesystem::path& dir);
};

}  // namespace qv
