#pragma once
// StringTable: one language's texts, keyed by the Chinese text as written in the code,
// scenes and tables. A key may hold {0}, {1}… where the code puts numbers or names into
// a text ("获得金币: <color=#FF8E00>{0}</color>"): a text with no entry of its own is
// matched against those, the most specific first, and its parts are put into the
// translation (whole numbers formatted for the language).

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::game {

class StringTable {
 public:
  /// Reads {"中文": "English", …}; false (with `error`) on a file that is not such an object.
  bool Parse(std::string_view json, std::string& error);
  void Add(const std::string& key, const std::string& value);

  /// The translation of `text`, or `text` itself when the table has none.
  std::string Translate(const std::string& text) const;
  bool Has(const std::string& key) const { return exact_.count(key) != 0; }
  size_t size() const { return exact_.size(); }

  /// Groups the digits of whole numbers by thousands ("1300" → "1,300").
  static std::string GroupDigits(const std::string& digits, char separator);
  char digitSeparator = ',';

 private:
  struct Pattern {
    std::vector<std::string> literals;  // one more than slots
    std::vector<int> slots;             // the placeholder number between literals
    std::string value;
    size_t literalLength = 0;
  };
  bool Match(const Pattern& p, const std::string& text, std::vector<std::string>& parts) const;

  std::unordered_map<std::string, std::string> exact_;
  std::vector<Pattern> patterns_;  // most literal text first
};

}  // namespace qv::game
