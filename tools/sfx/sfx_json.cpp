/*
 * Turns sound effect parameters into indented JSON text and back. Writing walks the effect and its
 * layers and looks up each float through a shared key table; reading checks the type of a value
 * before storing it and stops at the first problem with a message. Layer objects go through one
 * helper, whose message the top-level reader prefixes with the layer's position.
 */
#include "tools/sfx/sfx_json.h"

#include <nlohmann/json.hpp>

namespace qv {
namespace {

using nlohmann::json;

// One table of float fields serves both directions, so dump and load cannot drift apart.
struct FloatField {
  // The key is the JSON spelling and the member pointer picks the field in whichever layer is
  // passed, so a new float field needs just one more row in the table below.
  const char* key;
  float SfxLayer::*member;
};
constexpr FloatField kLayerFloats[] = {
    {"gain", &SfxLayer::gain},
    {"delay", &SfxLayer::delay},
    {"attack", &SfxLayer::attack},
    {"hold", &SfxLayer::hold},
    {"decay", &SfxLayer::decay},
    {"freqStart", &SfxLayer::freqStart},
    {"freqEnd", &SfxLayer::freqEnd},
    {"slide", &SfxLayer::slide},
    {"jumpTime", &SfxLayer::jumpTime},
    {"jumpRatio", &SfxLayer::jumpRatio},
    {"vibratoRate", &SfxLayer::vibratoRate},
    {"vibratoDepth", &SfxLayer::vibratoDepth},
    {"jitter", &SfxLayer::jitter},
    {"duty", &SfxLayer::duty},
    {"brightness", &SfxLayer::brightness},
    {"cutoffStart", &SfxLayer::cutoffStart},
    {"cutoffEnd", &SfxLayer::cutoffEnd},
    {"cutoffSlide", &SfxLayer::cutoffSlide},
    {"resonance", &SfxLayer::resonance},
};

// Fills only the fields named in the object, so the caller's starting values stand for absent
// keys. On false, fields read before the bad one have already been changed.
bool ReadLayer(const json& j, SfxLayer& layer, std::string& error) {
  if (!j.is_object()) {
    error = "a layer must be an object";
    return false;
  }
  for (const auto& [key, value] : j.items()) {
    if (key == "wave") {
      if (!value.is_string() || !FromString(value.get<std::string>(), layer.wave)) {
        // dump() works for a value of whatever type and keeps the quotes on a string, so a number
        // given as a wave can be told from a misspelt name.
        error = "bad wave " + value.dump();
        return false;
      }
      continue;
    }
    if (key == "filter") {
      if (!value.is_string() || !FromString(value.get<std::string>(), layer.filter)) {
        error = "bad filter " + value.dump();
        return false;
      }
      continue;
    }
    bool known = false;
    for (const auto& f : kLayerFloats) {
      if (key != f.key) continue;
      // Integers count as numbers too, so "gain": 1 is accepted as well as 1.0.
      if (!value.is_number()) {
        error = "layer field '" + key + "' must be a number";
        return false;
      }
      layer.*f.member = value.get<float>();
      known = true;
    }
    if (!known) {
      error = "unknown layer field '" + key + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string SfxToJson(const SfxParams& params) {
  json j;
  j["name"] = params.name;
  j["duration"] = params.duration;
  j["peak"] = params.peak;
  j["drive"] = params.drive;
  j["seed"] = params.seed;
  // Set even when there are no layers, so the text holds an empty array and reading it back clears
  // the target's layers.
  j["layers"] = json::array();
  for (const auto& layer : params.layers) {
    json l;
    l["wave"] = ToString(layer.wave);
    l["filter"] = ToString(layer.filter);
    for (const auto& f : kLayerFloats) l[f.key] = layer.*f.member;
    j["layers"].push_back(l);
  }
  return j.dump(2);
}

bool SfxFromJson(const std::string& text, SfxParams& params, std::string& error) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value, tested
  // next.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  for (const auto& [key, value] : j.items()) {
    if (key == "name" && value.is_string()) {
      params.name = value.get<std::string>();
    } else if ((key == "duration" || key == "peak" || key == "drive") && value.is_number()) {
      (key == "duration" ? params.duration
       : key == "peak"   ? params.peak
                         : params.drive) = value.get<float>();
    } else if (key == "seed" && value.is_number_unsigned()) {
      params.seed = value.get<uint32_t>();
    } else if (key == "layers" && value.is_array()) {
      // The array replaces the existing layers instead of adding to them, and the error index
      // below relies on starting from zero.
      params.layers.clear();
      for (const auto& l : value) {
        SfxLayer layer;
        if (!ReadLayer(l, layer, error)) {
          // Only layers that were read successfully have been pushed, so the size is the
          // zero-based index of the failing one: a bad third layer gives "layer 2: ".
          error.insert(0, "layer " + std::to_string(params.layers.size()) + ": ");
          return false;
        }
        params.layers.push_back(layer);
      }
    } else {
      error = "unknown or bad field '" + key + "'";
      return false;
    }
  }
  return true;
}

}  // namespace qv
