/*
 * Keeps one merged JSON tree behind a mutex and answers dotted-key reads from it. Load reads and
 * merges the layers into a local tree without the lock, then moves it in whole, so a reader sees
 * either the old configuration or the new one. The getters lock, walk the tree with Find, check
 * the type and return a copy, because a pointer into the tree is good only while the lock is held.
 * Set walks the same dotted keys but creates objects on the way.
 */
#include "engine/core/config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "base/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct State {
  std::mutex mutex;
  json root = json::object();
};

State& S() {
  static State s;
  return s;
}

// The parts are views into key and must not outlive it. "net.host" gives "net" and "host"; an
// empty key gives one empty part, and "a..b" has an empty part in the middle.
std::vector<std::string_view> SplitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// The result points into root, so callers keep the mutex locked while using it. Only objects are
// entered: an array element cannot be reached by its index.
const json* Find(const json& root, std::string_view key) {
  const json* node = &root;
  for (std::string_view part : SplitKey(key)) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

void SetAt(std::string_view key, json value) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  json* node = &s.root;
  for (std::string_view part : SplitKey(key)) {
    // Whatever non-object stands in the way is replaced: setting "net.port" while "net" is 5
    // discards the 5. A member just created is null and becomes an object here too.
    if (!node->is_object()) *node = json::object();
    node = &(*node)[std::string(part)];
  }
  *node = std::move(value);
}

// Objects merge key by key so a layer can change one address without repeating the rest;
// anything else (arrays included) is replaced whole.
void Merge(json& into, const json& layer) {
  for (auto it = layer.begin(); it != layer.end(); ++it) {
    auto existing = into.find(it.key());
    // With {"net":{"host":"a","port":1}} below and {"net":{"port":2}} on top, host stays and port
    // becomes 2. A null in the layer replaces the value and does not remove the key.
    if (existing != into.end() && existing->is_object() && it->is_object())
      Merge(*existing, *it);
    else
      into[it.key()] = *it;
  }
}

// Looks at the whole dotted path, not just its last part, so everything below an object named
// "tokens" is masked as well.
bool IsSecretPath(const std::string& path) {
  std::string lower(path);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"key", "secret", "token", "password"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

bool IsEmptyValue(const json& v) {
  return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty());
}

void Describe(const json& node, const std::string& path, std::ostringstream& out, bool& first) {
  auto emit = [&](const std::string& text) {
    if (!first) out << ' ';
    first = false;
    out << path << '=' << text;
  };
  // Empty objects and arrays go on to the leaf branches, so they are still listed.
  if (node.is_object() && !node.empty()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (!it.key().empty() && it.key()[0] == '_') continue;
      Describe(*it, path.empty() ? it.key() : path + "." + it.key(), out, first);
    }
  } else if (node.is_array() && !node.empty()) {
    // Arrays are walked too, so a secret inside one is still found by its path.
    for (size_t i = 0; i < node.size(); ++i)
      Describe(node[i], path + "." + std::to_string(i), out, first);
  } else if (IsSecretPath(path)) {
    // An unset secret shows as empty quotes, which tells it apart from a masked one in the log.
    emit(IsEmptyValue(node) ? "\"\"" : "***");
  } else {
    // An indent of -1 keeps the value on one line, and the replace handler stops dump from
    // throwing on invalid UTF-8.
    emit(node.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

// Logs the type and not the value, so a secret of the wrong type is not printed.
void Mismatch(std::string_view key, const json& v, const char* wanted) {
  QV_LOG_WARN("config key " << key << " is " << v.type_name() << ", not " << wanted
                            << "; using the fallback");
}

}  // namespace

void Config::Load(const std::vector<fs::path>& layers) {
  json merged = json::object();
  for (const fs::path& file : layers) {
    std::error_code ec;
    // The error_code overload does not throw on file system errors; a failed check counts as a
    // missing layer.
    if (!fs::exists(file, ec)) {
      QV_LOG_DEBUG("no config layer " << file);
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      QV_LOG_ERROR("cannot read config layer " << file << "; skipped");
      continue;
    }
    std::stringstream text;
    text << in.rdbuf();
    JsonReader::Options options;
    options.comments = true;
    std::string error;
    std::optional<json> layer = JsonReader::Parse(text.str(), options, error);
    if (!layer || !layer->is_object()) {
      QV_LOG_ERROR("config layer " << file << " is "
                                   << (layer ? "not an object" : "not valid JSON: " + error)
                                   << "; skipped");
      continue;
    }
    Merge(merged, *layer);
    QV_LOG_INFO("config layer " << file << " applied");
  }
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.root = std::move(merged);
}

std::vector<fs::path> Config::StandardLayers(const fs::path& contentDir,
                                             const std::optional<fs::path>& extra) {
  std::vector<fs::path> layers{contentDir / "config.json", Paths::ConfigDir() / "config.json"};
  if (extra) layers.push_back(*extra);
  return layers;
}

std::string Config::GetString(std::string_view key, std::string_view fallback) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const json* v = Find(s.root, key);
  if (!v) return std::string(fallback);
  if (!v->is_string()) {
    Mismatch(key, *v, "text");
    return std::string(fallback);
  }
  return v->get<std::string>();
}

int Config::GetInt(std::string_view key, int fallback) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const json* v = Find(s.root, key);
  if (!v) return fallback;
  // Also true for unsigned values, but not for 8.0, which JSON parsing stores as a float and which
  // therefore gets the fallback.
  if (v->is_number_integer()) {
    // Unsigned values are compared as uint64_t, because a conversion to int64_t first could turn a
    // huge number negative and let it pass as an int.
    bool fits = v->is_number_unsigned()
                    ? v->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                    : v->get<int64_t>() >= std::numeric_limits<int>::min() &&
                          v->get<int64_t>() <= std::numeric_limits<int>::max();
    if (fits) return static_cast<int>(v->get<int64_t>());
  }
  // Whole numbers outside the range of int arrive here too, so they give the fallback and are not
  // cut down.
  Mismatch(key, *v, "an int");
  return fallback;
}

float Config::GetFloat(std::string_view key, float fallback) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const json* v = Find(s.root, key);
  if (!v) return fallback;
  if (!v->is_number()) {
    Mismatch(key, *v, "a number");
    return fallback;
  }
  return v->get<float>();
}

double Config::GetSeconds(std::string_view key, double fallback, double maxSeconds) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const json* v = Find(s.root, key);
  if (!v) return fallback;
  if (!v->is_number()) {
    Mismatch(key, *v, "a number of seconds");
    return fallback;
  }
  double seconds = v->get<double>();
  // Clamped here, once, so no later conversion to ticks can overflow.
  if (seconds < 0 || seconds > maxSeconds) {
    // With the default maximum, -5 becomes 0 and 100000 becomes 86400.
    double clamped = seconds < 0 ? 0.0 : maxSeconds;
    QV_LOG_WARN("config key " << key << " is " << seconds << " seconds, outside 0-" << maxSeconds
                              << "; using " << clamped);
    return clamped;
  }
  return seconds;
}

bool Config::GetBool(std::string_view key, bool fallback) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  const json* v = Find(s.root, key);
  if (!v) return fallback;
  if (!v->is_boolean()) {
    Mismatch(key, *v, "a bool");
    return fallback;
  }
  return v->get<bool>();
}

bool Config::Has(std::string_view key) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // A key holding null counts as present, though the typed getters warn about it and return the
  // fallback.
  return Find(s.root, key) != nullptr;
}

void Config::Set(std::string_view key, std::string_view value) { SetAt(key, std::string(value)); }
void Config::Set(std::string_view key, int value) { SetAt(key, value); }
void Config::Set(std::string_view key, double value) { SetAt(key, value); }
void Config::Set(std::string_view key, bool value) { SetAt(key, value); }

void Config::Clear() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.root = json::object();
}

std::string Config::DescribeForLog() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::ostringstream out;
  bool first = true;
  // The root has an empty path, so without this test an empty configuration would be listed as
  // "={}".
  if (!s.root.empty()) Describe(s.root, "", out, first);
  return out.str();
}

}  // namespace qv
