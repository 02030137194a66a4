/*
 * Chooses between Chinese and English and puts the choice into effect for labels and resource
 * variants. Current takes a valid stored code first and otherwise derives one from the device's
 * locales. Set stores a code and calls Apply, which installs or removes the translator over the
 * shared English table.
 */
#include "game/data/language.h"

#include <fstream>
#include <sstream>

#include "engine/app/application.h"
#include "engine/app/system_locale.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/resources.h"
#include "engine/ui/text.h"
#include "game/data/string_table.h"

namespace qv::game {
namespace {

StringTable LoadEnglish() {
  StringTable table;
  auto file = Resources::Resolve("strings/en", {".json"});
  // A missing file yields an empty table, which EnglishTable tries to load again on its next call.
  if (!file) {
    QV_LOG_ERROR("the English texts (strings/en.json) are missing; showing Chinese");
    return table;
  }
  std::ifstream in(*file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string error;
  if (!table.Parse(bytes.str(), error))
    QV_LOG_ERROR(file->string() << ": " << error << "; showing Chinese");
  return table;
}

std::string DeviceLanguage() {
  // Headless runs are reproducible: the machine's locale does not change what they show.
  Application* app = Application::Current();
  if (!app || app->options().headless) return Language::kChinese;
  return Language::FromLocales(SystemLocales());
}

}  // namespace

std::string Language::FromLocales(const std::vector<std::string>& locales) {
  if (locales.empty()) return kChinese;
  const std::string& first = locales.front();
  // Keeps only the language part: "en_US" gives "en", "zh-Hans" gives "zh" and "C.UTF-8" gives
  // "C", lowercased below.
  std::string lang = first.substr(0, first.find_first_of("_-."));
  for (char& c : lang) c = char(std::tolower(static_cast<unsigned char>(c)));
  // "C" and "POSIX" name no language at all.
  if (lang.empty() || lang == "zh" || lang == "c" || lang == "posix") return kChinese;
  return kEnglish;
}

std::string Language::Current() {
  std::string stored = Prefs::GetString(kKey);
  // Anything but the two known codes, including no choice yet, falls through to the device.
  if (stored == kChinese || stored == kEnglish) return stored;
  return DeviceLanguage();
}

void Language::Set(const std::string& code) {
  // Every code other than "en" is stored as Chinese, so the key only ever receives a value that
  // Current accepts.
  Prefs::SetString(kKey, code == kEnglish ? kEnglish : kChinese);
  Prefs::Save();
  Apply();
}

const StringTable& Language::EnglishTable() {
  // Read again while empty: it may have been asked for before the content roots were set.
  static StringTable table;
  if (table.size() == 0) table = LoadEnglish();
  return table;
}

void Language::Apply() {
  if (IsEnglish()) {
    const StringTable& table = EnglishTable();
    // Capturing by reference is sound because the table is a function-local static, and a reload
    // assigns into that same object.
    ui::Text::SetTranslator([&table](const std::string& text) { return table.Translate(text); });
    Resources::SetVariant(kEnglish);
  } else {
    // Both settings are reset, or a switch back from English would leave its translator and
    // variant in force.
    ui::Text::SetTranslator({});
    Resources::SetVariant("");
  }
}

std::string Language::Tr(const std::string& text) {
  return IsEnglish() ? EnglishTable().Translate(text) : text;
}

}  // namespace qv::game
