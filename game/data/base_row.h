#pragma once
// BaseRow: the base of every data-table row, with the tolerant field parsers the
// row types share. A part that does not parse reads as 0, never as an error: the
// designers' tool (quivra-table check) is where bad numbers get reported.

#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace qv::game {

/// A rectangle in world units: x, y of one corner, then width and height.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// How a column is read; the table check validates each cell by it.
enum class ColumnKind {
  Int,       ///< decimal integer
  Float,     ///< decimal number with "." as the point
  Text,      ///< taken verbatim
  Resource,  ///< text naming a resource path ("Prefab/HeroPlatform3"); may be empty
  IntList,   ///< integers separated by ";"
  Rect,      ///< x;y;width;height
  Vector2,   ///< x;y
  Notes,     ///< the designers' free text, never read
};

struct ColumnSpec {
  const char* name;
  ColumnKind kind;
};

class BaseRow {
 public:
  virtual ~BaseRow() = default;

  /// Key of the row in its table; 0 is never a valid id.
  int Id = 0;

  /// Parses one row line; true when the row is valid. The base reads nothing.
  virtual bool Convert(std::string_view line);

  /// Separators: "," between fields, ";" inside a field.
  static constexpr char kFieldSeparator = ',';
  static constexpr char kListSeparator = ';';

  /// Splits on `separator`; n separators give n + 1 parts, empty ones included.
  static std::vector<std::string_view> Split(std::string_view text, char separator);

  static std::string ToString(std::string_view s) { return std::string(s); }
  /// Decimal 32-bit integer (sign and surrounding blanks allowed); 0 if unparsable.
  static int ToInt(std::string_view s);
  /// Decimal number with "." as the point; 0 if unparsable or not finite.
  static float ToFloat(std::string_view s);
  /// One element per ";"-separated part; an empty field gives [0].
  static std::vector<int> ToListInt(std::string_view s);
  static std::vector<float> ToListFloat(std::string_view s);
  /// The first three parts; missing ones are 0.
  static glm::vec3 ToVector3(std::string_view s);
  static glm::vec2 ToVector2(std::string_view s);
  /// x;y;width;height from the first four parts; missing ones are 0, extra ones ignored.
  static Rect ToRect(std::string_view s);
  /// Consecutive pairs / triples / quadruples; a trailing incomplete group is dropped.
  static std::vector<glm::vec2> ToListVector2(std::string_view s);
  static std::vector<glm::vec3> ToListVector3(std::string_view s);
  static std::vector<Rect> ToListRect(std::string_view s);

  /// Strict forms for the table check: false where the tolerant ones would read 0.
  static bool TryParseInt(std::string_view s, int& out);
  static bool TryParseFloat(std::string_view s, float& out);
};

}  // namespace qv::game
