/*
 * Holds each text twice over: as an exact key and, when the key has slots and some literal text,
 * as a split pattern. Parse feeds Add, which keeps the patterns sorted by literal length.
 * Translate tries the exact key first, then the patterns in that order, and rebuilds the answer
 * from the parts Match cuts out. A text that fits nothing comes back unchanged.
 */
#include "game/data/string_table.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace qv::game {
namespace {

// Splits "a{0}b{1}c" into literals and slot numbers; false when it has no slot.
bool SplitPattern(const std::string& key, std::vector<std::string>& literals,
                  std::vector<int>& slots) {
  // There is always one literal more than slots, empty ones included: "a{0}b" gives "a", "b" and
  // slot 0, while "{0}b" gives "", "b".
  literals.assign(1, "");
  slots.clear();
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '{') {
      size_t close = key.find('}', i);
      // Only one or two digits between the braces make a slot, which also keeps stoi in range;
      // "{}" or "{name}" stays literal text.
      if (close != std::string::npos && close > i + 1 && close - i <= 3 &&
          std::all_of(key.begin() + long(i) + 1, key.begin() + long(close),
                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        slots.push_back(std::stoi(key.substr(i + 1, close - i - 1)));
        literals.emplace_back();
        i = close;
        continue;
      }
    }
    literals.back() += key[i];
  }
  return !slots.empty();
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    // Bytes of UTF-8 text can be negative as char, which isdigit does not accept, hence the cast.
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

}  // namespace

bool StringTable::Parse(std::string_view json, std::string& error) {
  // With exceptions off, malformed JSON yields a discarded value, which the object test below
  // turns into an error.
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) {
    error = "not a JSON object of texts";
    return false;
  }
  for (const auto& [k, v] : j.items()) {
    if (!v.is_string()) {
      error = "the entry for '" + k + "' is not a text";
      return false;
    }
    Add(k, v.get<std::string>());
  }
  return true;
}

void StringTable::Add(const std::string& key, const std::string& value) {
  exact_[key] = value;
  Pattern p;
  if (!SplitPattern(key, p.literals, p.slots)) return;
  for (const auto& l : p.literals) p.literalLength += l.size();
  if (p.literalLength == 0) return;  // "{0}" alone would match every text
  p.value = value;
  // Inserting before the first strictly shorter pattern leaves equal lengths in the order they
  // were added.
  auto at = std::find_if(patterns_.begin(), patterns_.end(), [&](const Pattern& q) {
    return q.literalLength < p.literalLength;
  });
  patterns_.insert(at, std::move(p));
}

bool StringTable::Match(const Pattern& p, const std::string& text,
                        std::vector<std::string>& parts) const {
  const auto& lit = p.literals;
  if (text.size() < p.literalLength || text.compare(0, lit.front().size(), lit.front()) != 0)
    return false;
  const std::string& last = lit.back();
  if (text.size() < lit.front().size() + last.size() ||
      text.compare(text.size() - last.size(), last.size(), last) != 0)
    return false;
  size_t pos = lit.front().size(), end = text.size() - last.size();
  parts.clear();
  // Each inner literal is taken at its first occurrence after the previous one. For "a{0}b{1}c"
  // and "a1b2c", "b" is found at 2, giving the parts "1" and "2".
  for (size_t i = 1; i + 1 < lit.size(); ++i) {
    size_t at = lit[i].empty() ? std::string::npos : text.find(lit[i], pos);
    if (at == std::string::npos || at + lit[i].size() > end) return false;
    parts.push_back(text.substr(pos, at - pos));
    pos = at + lit[i].size();
  }
  if (pos > end) return false;
  parts.push_back(text.substr(pos, end - pos));
  for (const auto& part : parts)
    if (part.empty()) return false;
  return true;
}

std::string StringTable::GroupDigits(const std::string& digits, char separator) {
  if (!separator) return digits;
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where the digits left are a multiple of three: "1234567" breaks before
    // "2" and "5".
    if (i && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string StringTable::Translate(const std::string& text) const {
  if (auto it = exact_.find(text); it != exact_.end()) return it->second;
  std::vector<std::string> parts;
  for (const Pattern& p : patterns_) {
    if (!Match(p, text, parts)) continue;
    std::string out;
    std::vector<std::string> literals;
    std::vector<int> slots;
    // The translation is split like a key, so it may reorder slots: "{1}-{0}" turns the parts "1"
    // and "2" into "2-1".
    SplitPattern(p.value, literals, slots);
    for (size_t i = 0; i < literals.size(); ++i) {
      out += literals[i];
      if (i >= slots.size()) continue;
      // Slot n of the translation takes the n-th part of the text.
      auto n = size_t(std::find(p.slots.begin(), p.slots.end(), slots[i]) - p.slots.begin());
      // A slot number the key lacks is searched to the end of p.slots, so it adds nothing.
      if (n >= parts.size()) continue;
      // Names go in as written; only whole numbers take the language's form.
      const std::string& part = parts[n];
      out += AllDigits(part) ? GroupDigits(part, digitSeparator) : part;
    }
    return out;
  }
  return text;
}

}  // namespace qv::game
