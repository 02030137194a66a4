/*
 * Parses each table by the rules of the game's loader, stopping where it would stop, and collects
 * the problems found on the way. CheckFolder reads the files and hands their text to CheckSources,
 * which parses every schema's table with one Checker, then compares the kept rows across tables
 * and sorts the result. Parsed rows hold views into the source texts, so the sources must stay
 * alive and unchanged until the checks are done.
 */
#include "game/data/table_check.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "game/data/apple_row.h"
#include "game/data/arrow_row.h"
#include "game/data/endless_row.h"
#include "game/data/enemy_row.h"
#include "game/data/hero_row.h"
#include "game/data/hunter_row.h"
#include "game/data/level_row.h"
#include "game/data/rank_row.h"
#include "game/data/store_row.h"
#include "game/data/table.h"

namespace qv::game {
namespace {

// The static description of a row type as plain run-time data, so that one parser can serve every
// table.
struct Schema {
  const char* table;
  const char* rowType;
  const ColumnSpec* columns;
  size_t count;

  int Column(std::string_view name) const {
    for (size_t i = 0; i < count; ++i)
      if (name == columns[i].name) return int(i);
    return -1;
  }
};

template <class T>
Schema SchemaOf() {
  // These pointers refer to static members of the row type, so a copied Schema stays valid.
  return {T::kTableName, T::kTypeName, T::kColumns, T::kFieldCount};
}

// In the game's load order.
const std::vector<Schema>& Schemas() {
  // Parsed keeps pointers to these elements, so the vector must not change once it is built.
  static const std::vector<Schema> schemas{
      SchemaOf<AppleRow>(), SchemaOf<ArrowRow>(), SchemaOf<EndlessRow>(),
      SchemaOf<EnemyRow>(), SchemaOf<HeroRow>(),  SchemaOf<HunterRow>(),
      SchemaOf<LevelRow>(), SchemaOf<RankRow>(),  SchemaOf<StoreRow>()};
  return schemas;
}

// One field as a view into the source text, with the 1-based character column where it starts.
struct Cell {
  std::string_view text;
  int column = 0;
};

// A row that Parse keeps has at least as many cells as its schema has columns; later checks index
// cells by column number and rely on that.
struct Row {
  int id = 0;
  int line = 0;
  std::vector<Cell> cells;
};

struct Parsed {
  const Schema* schema = nullptr;
  std::string file;
  std::vector<Row> rows;  // rows the game keeps, in file order
  // False when no source was given for the table. The cross-table checks test it so that a missing
  // table does not bring further problems with it.
  bool present = false;
};

// Characters, not bytes: designers' editors count CJK text as one column each.
int CharColumn(std::string_view line, size_t byteOffset) {
  int col = 1;
  // UTF-8 continuation bytes have 10 as their top bits and are skipped. After "é,", which is three
  // bytes, the next field is at column 3.
  for (size_t i = 0; i < byteOffset && i < line.size(); ++i)
    if ((uint8_t(line[i]) & 0xC0) != 0x80) ++col;
  return col;
}

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

class Checker {
 public:
  explicit Checker(const TableCheck::Options& options) : options_(options) {}

  std::vector<TableProblem> problems;

  void Report(const std::string& file, int line, int column, std::string message) {
    problems.push_back({file, line, column, std::move(message)});
  }

  // Splits the source into numbered lines, then walks the rows in step with Table<T>::LoadData. A
  // short line or an id of 0 ends the walk and returns the rows before it; a duplicate is reported
  // and left out.
  Parsed Parse(const Schema& schema, const TableSource& source) {
    Parsed p;
    p.schema = &schema;
    p.file = source.file;
    p.present = true;

    // The number counts empty lines too, so it matches the file, although empty lines are not
    // collected.
    struct Line {
      std::string_view text;
      int number;
    };
    std::vector<Line> lines;
    std::string_view text = source.text;
    if (source.storedForm) {
      int number = 1;
      // Set at the first stray LF, so that this problem is reported once for a file and not for
      // each piece.
      bool bareLf = false;
      size_t start = 0;
      while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!bareLf && l.find('\n') != std::string_view::npos) {
          bareLf = true;
          Report(
              p.file, number, 0,
              "lines end in LF alone; the game splits lines on CR LF only and reads them as one");
        }
        if (!l.empty()) lines.push_back({l, number});
        start = end + 2;
        ++number;
      }
    } else {
      // Follows SourceToTableText: the mark is dropped, lines end at LF, and one CR before the LF
      // is removed.
      if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
      int number = 1;
      size_t start = 0;
      while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (!l.empty()) lines.push_back({l, number});
        start = end + 1;
        ++number;
      }
    }

    // Maps each id to the line it first appeared on, for the duplicate message.
    std::unordered_map<int, int> firstLine;
    // The index runs over non-empty lines, so a blank line among the headers does not count as one
    // of them.
    for (size_t k = TableBase::kHeaderLines; k < lines.size(); ++k) {
      const Line& line = lines[k];
      Row row;
      row.line = line.number;
      size_t offset = 0;
      for (auto field : BaseRow::Split(line.text, BaseRow::kFieldSeparator)) {
        row.cells.push_back({field, CharColumn(line.text, offset)});
        // The extra 1 steps over the separator. In "12,Bow" the second field starts at byte 3,
        // which is column 4.
        offset += field.size() + 1;
      }
      // With 10 lines and k = 3 this is 6. On the last line it is 0, and the message below leaves
      // that part out.
      size_t remaining = lines.size() - k - 1;
      // Has to come before CheckCells, which indexes a cell for every schema column. Extra fields
      // are accepted.
      if (row.cells.size() < schema.count) {
        Report(p.file, line.number, 0,
               std::to_string(row.cells.size()) + " fields, " + schema.rowType + " needs " +
                   std::to_string(schema.count) + " (up to " +
                   schema.columns[schema.count - 1].name +
                   "); the game stops loading the table here");
        return p;
      }
      int id = 0;
      // An id that does not parse is handled like 0, the value for which StoreRow::Convert returns
      // false and the loader leaves its loop.
      if (!BaseRow::TryParseInt(row.cells[0].text, id) || id == 0) {
        Report(
            p.file, line.number, row.cells[0].column,
            "Id: " + Quote(row.cells[0].text) + " reads as id 0, which ends the table" +
                (remaining ? "; the " + std::to_string(remaining) + " lines after it are never read"
                           : std::string()));
        return p;
      }
      row.id = id;
      // Runs before the duplicate test, so the cells of a duplicate row are checked as well.
      CheckCells(p, row);
      if (auto it = firstLine.find(id); it != firstLine.end()) {
        Report(p.file, line.number, row.cells[0].column,
               "Id: duplicate id " + std::to_string(id) + " (first on line " +
                   std::to_string(it->second) + "); the game keeps the first");
        continue;
      }
      firstLine.emplace(id, line.number);
      p.rows.push_back(std::move(row));
    }
    return p;
  }

  // Checks each cell by its column's kind. The loop starts at 1 because Parse has already dealt
  // with the id, and fields beyond the schema are not looked at.
  void CheckCells(const Parsed& p, const Row& row) {
    const Schema& s = *p.schema;
    for (size_t i = 1; i < s.count; ++i) {
      const Cell& cell = row.cells[i];
      const char* name = s.columns[i].name;
      auto bad = [&](const std::string& why) {
        Report(p.file, row.line, cell.column,
               std::string(name) + ": " + Quote(cell.text) + " " + why);
      };
      // Both only receive parse results; the values themselves are not used here.
      int iv = 0;
      float fv = 0;
      switch (s.columns[i].kind) {
        case ColumnKind::Int:
          if (!BaseRow::TryParseInt(cell.text, iv)) bad("is not an integer");
          break;
        case ColumnKind::Float:
          if (!BaseRow::TryParseFloat(cell.text, fv)) bad("is not a number");
          break;
        case ColumnKind::IntList: {
          // Handled before the split, so that an empty list gets its own message.
          if (cell.text.empty()) {
            bad("is empty; the game reads it as the one id 0");
            break;
          }
          for (auto part : BaseRow::Split(cell.text, BaseRow::kListSeparator))
            if (!BaseRow::TryParseInt(part, iv)) {
              bad("has " + Quote(part) + ", not an integer");
              // Leaves the inner loop only: the first bad part is reported and the rest of the
              // list is skipped.
              break;
            }
          break;
        }
        case ColumnKind::Rect:
        case ColumnKind::Vector2: {
          // Rect needs four numbers and Vector2 two, so "1;2;3" fails as either. The count is
          // tested along with the numbers because all_of is also true for an empty list.
          size_t want = s.columns[i].kind == ColumnKind::Rect ? 4 : 2;
          auto parts = BaseRow::Split(cell.text, BaseRow::kListSeparator);
          bool numbers = std::all_of(parts.begin(), parts.end(), [&](std::string_view x) {
            return BaseRow::TryParseFloat(x, fv);
          });
          if (parts.size() != want || !numbers)
            bad(want == 4 ? "is not x;y;width;height" : "is not x;y");
          break;
        }
        case ColumnKind::Resource: CheckResource(p, row, cell, name); break;
        case ColumnKind::Text:
        case ColumnKind::Notes: break;
      }
    }
  }

  // Checks the form of the path first, and looks for the file only when content folders are given
  // and the top folder is among the wanted kinds. An empty path is accepted.
  void CheckResource(const Parsed& p, const Row& row, const Cell& cell, const char* name) {
    std::string_view path = cell.text;
    if (path.empty()) return;
    auto bad = [&](const std::string& why) {
      Report(p.file, row.line, cell.column, std::string(name) + ": " + Quote(path) + " " + why);
    };
    size_t slash = path.rfind('/');
    std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // "Prefab/Bow" passes. "Bow" has no folder, "Prefab/" has no name, "/Prefab/Bow" starts with a
    // slash and "Prefab/Bow.png" has an extension, so these four are rejected.
    if (path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find("..") != std::string_view::npos || slash == std::string_view::npos ||
        leaf.empty() || leaf.find('.') != std::string_view::npos ||
        path.find(' ') != std::string_view::npos) {
      bad("is not a resource path (Folder/Name, no extension)");
      return;
    }
    if (options_.contentDirs.empty()) return;
    // The first folder, "Prefab" in "Prefab/Weapons/Bow", selects both the kind filter and the
    // extensions to try.
    std::string top(path.substr(0, path.find('/')));
    if (!options_.kinds.empty() &&
        std::find(options_.kinds.begin(), options_.kinds.end(), top) == options_.kinds.end())
      return;
    if (!ResourceExists(path, top)) bad("names no resource in the content");
  }

  // Tries each extension in each content folder and stops at the first file found.
  bool ResourceExists(std::string_view path, const std::string& top) {
    static const std::map<std::string, std::vector<std::string>> byFolder{
        {"Prefab", {".prefab.json"}},  {"AudioClip", {".wav", ".ogg"}},
        {"Animation", {".anim.json"}}, {"Controller", {".controller.json"}},
        {"DataTable", {".bytes"}},
    };
    static const std::vector<std::string> pictures{".svg", ".png"};
    auto it = byFolder.find(top);
    // A top folder that is not in the map counts as pictures: "Texture2D/Bow" is found as
    // Texture2D/Bow.svg or Texture2D/Bow.png.
    const auto& extensions = it == byFolder.end() ? pictures : it->second;
    for (const auto& dir : options_.contentDirs)
      for (const auto& ext : extensions) {
        // With an error code the call returns false on failure instead of throwing, so a folder
        // that cannot be read counts as no match.
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / (std::string(path) + ext), ec)) return true;
      }
    return false;
  }

  // ---- across tables ----------------------------------------------------------

  static const Cell* CellOf(const Parsed& p, const Row& row, const char* column) {
    int i = p.schema->Column(column);
    // Null means that the schema has no such column. The checks below use the result without a
    // test, so they must name a column the table has.
    return i < 0 ? nullptr : &row.cells[size_t(i)];
  }

  // Holds kept rows only: an id after the line that ended a table counts as absent, as it would be
  // in the game.
  static std::set<int> Ids(const Parsed& p) {
    std::set<int> ids;
    for (const auto& r : p.rows) ids.insert(r.id);
    return ids;
  }

  // Looks up every id of a list cell among the target's kept rows; a single id is a list of one. A
  // missing target is skipped, because it is already reported and every reference would fail.
  void CheckReferences(const Parsed& from, const char* column, const Parsed& to, const char* what) {
    if (!to.present) return;
    std::set<int> ids = Ids(to);
    for (const auto& row : from.rows) {
      const Cell* cell = CellOf(from, row, column);
      for (auto part : BaseRow::Split(cell->text, BaseRow::kListSeparator)) {
        int id = 0;
        if (!BaseRow::TryParseInt(part, id)) continue;  // reported with the cell
        if (!ids.count(id))
          Report(from.file, row.line, cell->column,
                 std::string(column) + ": " + what + " " + std::to_string(id) + " is not in " +
                     to.schema->table);
      }
    }
  }

  // Both bounds are inclusive, and a value that is not an integer is skipped.
  void CheckRange(const Parsed& p, const char* column, int low, int high, const char* why) {
    for (const auto& row : p.rows) {
      const Cell* cell = CellOf(p, row, column);
      int v = 0;
      if (!BaseRow::TryParseInt(cell->text, v)) continue;
      if (v < low || v > high)
        Report(p.file, row.line, cell->column,
               std::string(column) + ": " + std::to_string(v) + " " + why);
    }
  }

  // Runs after all tables are parsed, since a table may refer to one that loads later: AppleTable
  // comes first and lists enemies. References into a std::map stay valid when operator[] adds an
  // entry, so they can be held across the lookups.
  void CheckAcross(std::map<std::string, Parsed>& t) {
    const Parsed& enemies = t["EnemyTable"];
    for (const char* mode : {"LevelTable", "EndlessTable", "HunterTable", "AppleTable"})
      if (t[mode].present) CheckReferences(t[mode], "EnemyList", enemies, "enemy");
    if (enemies.present) CheckReferences(enemies, "ArrowId", t["ArrowTable"], "arrow");

    const Parsed& levels = t["LevelTable"];
    // Stops at the first mismatch, because one gap shifts all later ids: 1, 2, 4, 5 gives a single
    // problem, at 4 where 3 belongs.
    int expected = 1;
    for (const auto& row : levels.rows) {
      if (row.id != expected) {
        Report(levels.file, row.line, row.cells[0].column,
               "Id: level " + std::to_string(row.id) + " where level " + std::to_string(expected) +
                   " belongs; level ids run 1, 2, ... in order without gaps");
        break;
      }
      ++expected;
    }
    if (levels.present) {
      CheckRange(levels, "EnemyExists", 1, 1 << 20, "must be at least 1");
      CheckRange(levels, "Arrows", 1, 1 << 20, "must be at least 1");
    }

    const Parsed& store = t["StoreTable"];
    const auto& known = TableCheck::KnownStoreIds();
    for (const auto& row : store.rows)
      if (std::find(known.begin(), known.end(), row.id) == known.end())
        Report(store.file, row.line, row.cells[0].column,
               "Id: product " + std::to_string(row.id) + " is not one the payment bridge credits");

    for (const char* table : {"HeroTable", "ArrowTable"}) {
      const Parsed& p = t[table];
      if (!p.present) continue;
      if (p.rows.empty() || p.rows.front().id != -1)
        Report(p.file, p.rows.empty() ? 0 : p.rows.front().line, 0,
               "the first row must be the free entry -1 a new player starts with");
      std::set<int> ids = Ids(p);
      for (int item : TableCheck::GrantedItemIds())
        if (!ids.count(item))
          Report(p.file, 0, 0,
                 "no row " + std::to_string(item) +
                     ", an id the sign-in and the one-time offer hand out");
    }
    for (const char* table : {"HeroTable", "EnemyTable"}) {
      const Parsed& p = t[table];
      if (!p.present) continue;
      CheckRange(p, "Health", 1, 1 << 20, "must be at least 1");
      CheckRange(p, "HeadCrit", 1, 1000, "must be at least 1");
      CheckRange(p, "MaxPower", 1, TableCheck::kMaxPower,
                 "is out of 1..5000; faster arrows outrun the physics step");
    }
  }

 private:
  // Held by reference, so the caller's options must outlive the Checker.
  const TableCheck::Options& options_;
};

// Binary mode keeps CR LF and the complemented bytes unchanged on every platform. The result is
// false when the file cannot be opened; an empty file gives an empty string and true.
bool ReadFile(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

}  // namespace

// Leaves out positions that are 0, so a problem with the whole file prints as "HeroTable.csv:
// message". A column is printed only after a line.
std::string TableProblem::ToString() const {
  std::string s = file;
  if (line > 0) {
    s += ":" + std::to_string(line);
    if (column > 0) s += ":" + std::to_string(column);
  }
  return s + ": " + message;
}

const std::vector<std::string>& TableCheck::TableNames() {
  // Derived from Schemas(), so a table added there is looked for by CheckFolder too.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& s : Schemas()) n.emplace_back(s.table);
    return n;
  }();
  return names;
}

const std::vector<int>& TableCheck::KnownStoreIds() {
  static const std::vector<int> ids{1, 2, 3, 4, 5, 6};
  return ids;
}

const std::vector<int>& TableCheck::GrantedItemIds() {
  static const std::vector<int> ids{1, 2, 8};
  return ids;
}

// Goes through the schemas, not the sources: the first source with a matching name is used, and
// one whose name matches no schema is ignored.
std::vector<TableProblem> TableCheck::CheckSources(const std::vector<TableSource>& sources,
                                                   const Options& options) {
  Checker checker(options);
  std::map<std::string, Parsed> parsed;
  for (const auto& schema : Schemas()) {
    auto it = std::find_if(sources.begin(), sources.end(),
                           [&](const TableSource& s) { return s.tableName == schema.table; });
    if (it == sources.end()) {
      checker.Report(std::string(schema.table) + ".csv", 0, 0,
                     "missing; the game loads this table at start");
      // A missing table still gets an entry with its schema, no rows and present left false, which
      // the cross-table checks can look up.
      parsed[schema.table].schema = &schema;
      continue;
    }
    parsed[schema.table] = checker.Parse(schema, *it);
  }
  checker.CheckAcross(parsed);
  auto problems = std::move(checker.problems);
  std::stable_sort(problems.begin(), problems.end(),
                   [](const TableProblem& a, const TableProblem& b) {
                     if (a.file != b.file) return a.file < b.file;
                     return a.line < b.line;
                   });
  return problems;
}

std::vector<TableProblem> TableCheck::CheckFolder(const std::filesystem::path& dir,
                                                  const Options& options) {
  std::vector<TableSource> sources;
  std::vector<TableProblem> unreadable;
  for (const auto& name : TableNames()) {
    std::filesystem::path csv = dir / (name + ".csv");
    std::filesystem::path bytes = dir / (name + ".bytes");
    TableSource s;
    s.tableName = name;
    std::error_code ec;
    if (std::filesystem::exists(csv, ec)) {
      s.file = csv.string();
      // An unreadable file is still passed on with empty text, so it counts as present and is not
      // reported as missing too.
      if (!ReadFile(csv, s.text)) unreadable.push_back({s.file, 0, 0, "cannot be read"});
    } else if (std::filesystem::exists(bytes, ec)) {
      s.file = bytes.string();
      std::string raw;
      if (!ReadFile(bytes, raw)) unreadable.push_back({s.file, 0, 0, "cannot be read"});
      // Decoding here lets Parse work on plain text in both cases; storedForm then only selects
      // how it splits lines.
      s.text = TableBase::Decrypt(std::vector<uint8_t>(raw.begin(), raw.end()));
      s.storedForm = true;
    } else {
      continue;  // reported as missing
    }
    sources.push_back(std::move(s));
  }
  auto problems = CheckSources(sources, options);
  // CheckSources knows no folder, so the path is added here. The test for "missing" at the start
  // of the message depends on the wording used there.
  for (auto& p : problems)
    if (p.line == 0 && p.message.rfind("missing", 0) == 0) p.file = (dir / p.file).string();
  problems.insert(problems.begin(), unreadable.begin(), unreadable.end());
  return problems;
}

}  // namespace qv::game
