/*
 * Keeps one process-wide table of layer names and translates between names, indices and bit masks.
 * Lookups, edits and file loads share the table, which fills itself with the built-in names on
 * first use. It has no lock, so names must not change while another thread uses them.
 */
#include "engine/core/layers.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace qv {
namespace {

std::array<std::string, Layers::kCount>& Names() {
  static std::array<std::string, Layers::kCount> names = [] {
    std::array<std::string, Layers::kCount> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
  }();
  return names;
}

}  // namespace

int Layers::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them,
  // layer 3 by default.
  if (name.empty()) return -1;
  auto& n = Names();
  for (int i = 0; i < kCount; ++i)
    if (n[size_t(i)] == name) return i;
  return -1;
}

// The reference points into the table, so a later rename or load changes the text behind it.
const std::string& Layers::LayerToName(int layer) {
  static const std::string empty;
  if (layer < 0 || layer >= kCount) return empty;
  return Names()[size_t(layer)];
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    if (l < 0) {
      QV_LOG_WARN("unknown layer '" << n << "'");
      continue;
    }
    // "Default" and "UI" give 1 | 32 = 33. The unsigned 1 keeps the shift valid for layer 31.
    mask |= 1u << l;
  }
  return mask;
}

void Layers::SetName(int layer, std::string name) {
  if (layer >= 0 && layer < kCount) Names()[size_t(layer)] = std::move(name);
}

void Layers::ResetToDefaults() {
  auto& n = Names();
  n.fill({});
  n[0] = "Default";
  n[1] = "TransparentFX";
  n[2] = "Ignore Raycast";
  n[4] = "Water";
  n[5] = "UI";
}

bool Layers::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    QV_LOG_ERROR("cannot open layer file " << file.string());
    return false;
  }
  try {
    auto j = nlohmann::json::parse(in);
    const auto& list = j.at("layers");
    if (!list.is_array() || list.size() > size_t(kCount))
      throw std::runtime_error("'layers' must be an array of at most 32 names");
    // Filled separately and assigned last, so an exception leaves the current names alone. A short
    // list leaves the remaining layers unnamed.
    std::array<std::string, kCount> n;
    for (size_t i = 0; i < list.size(); ++i)
      n[i] = list[i].is_string() ? list[i].get<std::string>() : "";
    Names() = n;
    return true;
  } catch (const std::exception& e) {
    QV_LOG_ERROR("bad layer file " << file.string() << ": " << e.what());
    return false;
  }
}

}  // namespace qv
