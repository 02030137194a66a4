#pragma once
// TableCheck: the designers' check of the nine data tables, run by the build
// (quivra-table check) so that a broken table never ships. It reads the tables as
// the game would and reports what the game would silently get wrong: short lines,
// ids that end a table early, duplicates, numbers that read as 0, enemies, arrows
// or products that do not exist, level ids with gaps, and (with content folders)
// resource paths that name nothing.

#include <filesystem>
#include <string>
#include <vector>

namespace qv::game {

struct TableProblem {
  std::string file;
  int line = 0;    ///< 1-based line of the file; 0 for the file as a whole
  int column = 0;  ///< 1-based character column; 0 for the line as a whole
  std::string message;

  /// "HeroTable.csv:5:12: Health: 'abc' is not an integer".
  std::string ToString() const;
};

/// One table's text as found: a CSV source (any line ends) or the stored form decoded
/// (CR LF lines only, as the game reads it).
struct TableSource {
  std::string tableName;  ///< "HeroTable"
  std::string file;       ///< how problems name it
  std::string text;
  bool storedForm = false;
};

class TableCheck {
 public:
  struct Options {
    /// Folders resource paths are looked up in (--content); none skips that check.
    std::vector<std::filesystem::path> contentDirs;
    /// Only resource paths in these top folders ("Prefab", "Texture2D"); empty = all.
    std::vector<std::string> kinds;
  };

  /// The nine table names the game loads.
  static const std::vector<std::string>& TableNames();
  /// Product ids the payment bridge credits as purchases; the store lists only these.
  static const std::vector<int>& KnownStoreIds();
  /// Ids that the sign-in and the one-time offer grant; they must name a hero and an arrow.
  static const std::vector<int>& GrantedItemIds();
  /// Highest MaxPower a fighter may have: faster arrows would outrun the physics step.
  static constexpr int kMaxPower = 5000;

  /// Checks the tables of a folder: <Name>.csv, or <Name>.bytes when there is no CSV.
  static std::vector<TableProblem> CheckFolder(const std::filesystem::path& dir,
                                               const Options& options);
  /// Checks tables given as text; a table missing from `sources` is reported.
  static std::vector<TableProblem> CheckSources(const std::vector<TableSource>& sources,
                                                const Options& options);
};

}  // namespace qv::game
