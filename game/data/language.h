#pragma once
// Language: which language the game speaks — Chinese, the game's own, or English.
// Kept in the settings store ("language": "zh" or "en"); until the player picks one
// it follows the device (English when its preferred language is not Chinese; headless
// runs stay Chinese so they do not depend on the machine). Texts stay Chinese in
// code, scenes and tables: every label passes through the English table when shown,
// and sprites with words load their ".en" variant beside the Chinese one.

#include <string>
#include <vector>

namespace qv::game {

class StringTable;

class Language {
 public:
  static constexpr const char* kKey = "language";
  static constexpr const char* kChinese = "zh";
  static constexpr const char* kEnglish = "en";

  /// "zh" or "en".
  static std::string Current();
  static bool IsEnglish() { return Current() == kEnglish; }
  /// Stores the choice and puts it into effect.
  static void Set(const std::string& code);

  /// The game's language for a device's preferred languages ("en_US", "zh-Hans", …),
  /// best first: Chinese unless the first one is another language.
  static std::string FromLocales(const std::vector<std::string>& locales);

  /// Puts the stored language into effect: the labels' translator and the sprites'
  /// variant (at start, and after each change).
  static void Apply();

  /// `text` in the current language (for texts that leave the game, like a share's).
  static std::string Tr(const std::string& text);

  /// The English table (loaded on first use).
  static const StringTable& EnglishTable();
};

}  // namespace qv::game
