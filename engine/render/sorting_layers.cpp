/*
 * Holds the one process-wide list of layer names, in which a name's index is its draw position.
 * Both code and Load set the order through SetNames, which makes sure that "Default" is present,
 * since IndexOf relies on it for its fallback.
 */
#include "engine/render/sorting_layers.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace qv {
namespace {

struct State {
  std::vector<std::string> names{"Default"};
  bool configured = false;
  std::set<std::string, std::less<>> warned;
};

State& S() {
  static State s;
  return s;
}

}  // namespace

const std::vector<std::string>& SortingLayers::Names() { return S().names; }

int SortingLayers::IndexOf(std::string_view name) {
  auto& s = S();
  auto it = std::find(s.names.begin(), s.names.end(), name);
  if (it != s.names.end()) return int(it - s.names.begin());
  // insert reports true only the first time a name is seen, which limits the warning to one per
  // name until the list changes.
  if (s.warned.insert(std::string(name)).second)
    QV_LOG_WARN("unknown sorting layer '" << name << "', drawn as Default");
  // With Back, Default, Front, an unknown name gives 1, the index of Default.
  return int(std::find(s.names.begin(), s.names.end(), "Default") - s.names.begin());
}

void SortingLayers::SetNames(std::vector<std::string> names) {
  if (std::find(names.begin(), names.end(), "Default") == names.end())
    names.emplace_back("Default");
  auto& s = S();
  s.names = std::move(names);
  s.configured = true;
  s.warned.clear();
}

bool SortingLayers::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    QV_LOG_ERROR("cannot read sorting layers from " << file.string());
    return false;
  }
  try {
    auto j = nlohmann::json::parse(in);
    std::vector<std::string> names = j.at("layers").get<std::vector<std::string>>();
    // Reached only after parsing succeeded in full, so a bad file leaves the old names in place.
    SetNames(std::move(names));
    return true;
  } catch (const std::exception& e) {
    QV_LOG_ERROR("bad sorting layers file " << file.string() << ": " << e.what());
    return false;
  }
}

bool SortingLayers::IsConfigured() { return S().configured; }

void SortingLayers::ResetToDefaults() {
  auto& s = S();
  s.names = {"Default"};
  s.configured = false;
  s.warned.clear();
}

}  // namespace qv
