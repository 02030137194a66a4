/*
 * Keeps the table of component types by name and holds the reflection code that need not be a
 * template. Registration fills the table, and lookups and creation by name read from it. The
 * codecs here turn JSON into colours and object references, reporting a mismatch through an error
 * string.
 */
#include "engine/core/registry.h"

#include <algorithm>
#include <map>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace qv {
namespace {

// Built on first use, because registrars are static objects in other source files and may run
// before this file's own statics. std::less<> lets Find look up a string_view without building a
// string.
std::map<std::string, ComponentType, std::less<>>& Types() {
  static std::map<std::string, ComponentType, std::less<>> types;
  return types;
}

}  // namespace

nlohmann::json RefContext::SaveAsset(const std::shared_ptr<Asset>& a) {
  return a ? nlohmann::json(a->path) : nlohmann::json(nullptr);
}

// Meaningful after loading only, since Field() records visited names just in that mode. Data that
// is not an object yields an empty list.
std::vector<std::string> Reflector::UnknownKeys() const {
  std::vector<std::string> out;
  if (!data_.is_object()) return out;
  for (auto it = data_.begin(); it != data_.end(); ++it) {
    const std::string& k = it.key();
    if (!k.empty() && k[0] == '_') continue;  // "_comment" and friends
    if (std::find(visited_.begin(), visited_.end(), k) == visited_.end()) out.push_back(k);
  }
  return out;
}

bool FieldCodec<Color>::Load(const nlohmann::json& j, Color& c, Reflector&, std::string& e) {
  if (j.is_string()) {
    auto parsed = Color::FromHex(j.get<std::string>());
    if (!parsed) return e = "expected \"#RRGGBB\" or \"#RRGGBBAA\"", false;
    c = *parsed;
    return true;
  }
  if (!j.is_array() || j.size() < 3 || j.size() > 4)
    return e = "expected [r, g, b] or [r, g, b, a] in 0..1, or a hex string", false;
  // Alpha starts at 1, so [0.5, 0, 0] loads as opaque. The target is assigned only after each
  // element passes, so a failed load leaves it unchanged.
  float v[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return e = "expected numbers", false;
    v[i] = j[i].get<float>();
  }
  c = {v[0], v[1], v[2], v[3]};
  return true;
}

nlohmann::json FieldCodec<Handle<GameObject>>::Save(const Handle<GameObject>& h, Reflector& r) {
  if (!r.context()) return nullptr;
  return r.context()->SaveObject(h.Get());
}

bool FieldCodec<Handle<GameObject>>::Load(const nlohmann::json& j, Handle<GameObject>& h,
                                          Reflector& r, std::string& e) {
  if (j.is_null()) {
    h = nullptr;
    return true;
  }
  if (!r.context()) return e = "references cannot be read here", false;
  GameObject* go = r.context()->LoadObject(j, e);
  // A null object with no error text is a valid null reference; with error text the load fails and
  // the handle keeps its old value.
  if (!go && !e.empty()) return false;
  h = go;
  return true;
}

void ComponentRegistry::Register(ComponentType type) {
  auto& t = Types();
  if (t.count(type.name)) {
    QV_LOG_WARN("component type '" << type.name << "' registered twice; keeping the first");
    return;
  }
  // The key is a separate copy because the entry itself is moved in and must keep its own name.
  std::string name = type.name;
  t.emplace(std::move(name), std::move(type));
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  auto& t = Types();
  auto it = t.find(name);
  return it == t.end() ? nullptr : &it->second;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
  const ComponentType* type = Find(name);
  return type ? type->create() : nullptr;
}

std::vector<std::string> ComponentRegistry::Names() {
  std::vector<std::string> out;
  for (auto& [n, t] : Types()) out.push_back(n);
  return out;
}

}  // namespace qv
