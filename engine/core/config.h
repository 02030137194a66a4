#pragma once
// The game's configuration: addresses, timeouts, the font file, SDK keys. Not the player's
// settings (that is Prefs). Layers of JSON files are merged key by key, later ones winning:
// the documented defaults in content/config.json, then `<config dir>/config.json`, then the
// file given with `--config`.
//
//   Config::Load(Config::StandardLayers(contentDir, options.config));
//   std::string host = Config::GetString("net.gameServerHost", "127.0.0.1");
//
// Keys are dotted paths into the JSON objects. Keys starting with '_' ("_comment", "_doc")
// are documentation. Reads are safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Config {
 public:
  /// Replaces the configuration with the merge of `layers` in order. A missing file is
  /// skipped quietly (every layer is optional); one that is not a JSON object (or nested
  /// deeper than JsonReader::kMaxDepth) is logged as an error and skipped. `//` and `/* */`
  /// comments are allowed in the files.
  static void Load(const std::vector<std::filesystem::path>& layers);

  /// The usual layers: `<contentDir>/config.json`, `<Paths::ConfigDir()>/config.json`, and
  /// `extra` (the `--config` file) when given.
  static std::vector<std::filesystem::path> StandardLayers(
      const std::filesystem::path& contentDir,
      const std::optional<std::filesystem::path>& extra = std::nullopt);

  /// The value at `key`, or `fallback` when it is absent or of another type (the latter
  /// logged as a warning). GetInt takes whole numbers only; GetFloat any number.
  static std::string GetString(std::string_view key, std::string_view fallback = "");
  static int GetInt(std::string_view key, int fallback = 0);
  static float GetFloat(std::string_view key, float fallback = 0.0f);
  static bool GetBool(std::string_view key, bool fallback = false);
  /// A duration in seconds, clamped into [0, maxSeconds] (with a warning) so that huge or
  /// negative values cannot overflow wherever the duration is converted.
  static constexpr double kMaxSeconds = 24 * 60 * 60;
  static double GetSeconds(std::string_view key, double fallback, double maxSeconds = kMaxSeconds);
  static bool Has(std::string_view key);

  /// Sets one value, creating the objects on its path (tests and command-line overrides).
  static void Set(std::string_view key, std::string_view value);
  static void Set(std::string_view key, const char* value) { Set(key, std::string_view(value)); }
  static void Set(std::string_view key, int value);
  static void Set(std::string_view key, double value);
  static void Set(std::string_view key, bool value);

  /// Drops every value.
  static void Clear();

  /// One line listing every value as `path=value`, for the start-up log. A key whose path
  /// contains "key", "secret", "token" or "password" (any case) shows as *** when set.
  static std::string DescribeForLog();
};

}  // namespace qv
