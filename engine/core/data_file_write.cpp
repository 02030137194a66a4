// Writing object trees back as data files.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "engine/core/data_file.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace qv {
namespace {

using nlohmann::json;

// The shortest decimal that reads back as the same float keeps files tidy.
json Tidy(float v) {
  char buf[32];
  // Nine significant digits are enough to identify any finite float, so the loop ends on a text
  // that reads back exactly; 0.1f already stops at six digits with "0.1".
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  // Parsed as a double on purpose: 0.1f widened directly would be written as 0.10000000149011612,
  // while the double nearest to the text prints as 0.1.
  return std::strtod(buf, nullptr);
}

// With dropZeroZ, (1, 2, 0) becomes [1, 2], but (1, 2, 3) keeps all three numbers.
json TidyVec(const glm::vec3& v, bool dropZeroZ) {
  json a = json::array({Tidy(v.x), Tidy(v.y)});
  if (!dropZeroZ || v.z != 0.0f) a.push_back(Tidy(v.z));
  return a;
}

// Turns object and component references into paths while a component reflects its fields.
// CollectPaths must have filled both maps for the whole saved set first, since a field may refer
// to an object that is written later. References are resolved in the saving direction only, so the
// load overrides yield null.
class Writer final : public RefContext {
 public:
  std::unordered_map<const GameObject*, std::string> paths;
  std::unordered_map<std::string, int> uses;  // more than one: the path is ambiguous

  void Add(const GameObject* go, const std::string& path) {
    paths[go] = path;
    ++uses[path];
  }

  json SaveObject(GameObject* go) override {
    if (!go) return nullptr;
    auto it = paths.find(go);
    if (it == paths.end()) {
      QV_LOG_WARN("saving: '" << go->name << "' is outside the saved objects; written as null");
      return nullptr;
    }
    // A shared path is still written; the warning is the only sign that it is ambiguous.
    if (uses[it->second] > 1)
      QV_LOG_WARN("saving: the path '" << it->second << "' names more than one object");
    return it->second;
  }

  json SaveComponent(Component* c) override {
    if (!c) return nullptr;
    GameObject* go = c->gameObject();
    json path = SaveObject(go);
    if (path.is_null()) return nullptr;
    // A bare path means the first behaviour on the object; anything else names type and index.
    const auto& comps = go->components();
    Component* first = nullptr;
    for (const auto& x : comps)
      if (x.get() != go->transform()) {
        first = x.get();
        break;
      }
    if (c == first) return path;
    // Counts only earlier components of the same type. With Transform, A, B, B on an object, A is
    // saved as a bare path, the first B as path and type, and the second B also gets index 1.
    size_t index = 0;
    for (const auto& x : comps) {
      if (x.get() == c) break;
      if (x.get() != go->transform() && std::string_view(x->TypeName()) == c->TypeName()) ++index;
    }
    json ref = {{"path", path}, {"type", c->TypeName()}};
    if (index > 0) ref["index"] = index;
    return ref;
  }

  GameObject* LoadObject(const json&, std::string&) override { return nullptr; }
  Component* LoadComponent(const json&, const char*, const std::function<bool(Component*)>&,
                           std::string&) override {
    return nullptr;
  }
};

// Goes depth first. Below a start path of "." a child is just "Body" and its own child "Body/Arm";
// in a scene the start path is the root's name, which gives "Car/Body" and "Car/Body/Arm".
void CollectPaths(const GameObject* go, const std::string& path, Writer& w) {
  w.Add(go, path);
  for (Transform* c : go->transform()->children()) {
    std::string childPath =
        path == "." ? c->gameObject()->name : path + "/" + c->gameObject()->name;
    CollectPaths(c->gameObject(), childPath, w);
  }
}

// Leaves out values equal to their defaults, then recurses so that children keep their order.
json WriteObject(const GameObject* go, Writer& w) {
  json o = json::object();
  o["name"] = go->name;
  if (!go->activeSelf()) o["active"] = false;
  if (go->tag != "Untagged") o["tag"] = go->tag;
  if (go->layer() != 0) {
    const std::string& ln = Layers::LayerToName(go->layer());
    // The name is used only if it leads back to the same number; otherwise the number itself is
    // written.
    if (!ln.empty() && Layers::NameToLayer(ln) == go->layer())
      o["layer"] = ln;
    else
      o["layer"] = go->layer();
  }
  const Transform* t = go->transform();
  if (t->localPosition() != glm::vec3(0.0f)) o["position"] = TidyVec(t->localPosition(), true);
  glm::vec3 e = t->localEulerAngles();
  for (int i = 0; i < 3; ++i) e[i] = std::round(e[i] * 1e4f) / 1e4f;  // quaternion noise
  // A turn about z alone shrinks to one number: (0, 0, 45) is written as 45, while (10, 0, 0)
  // stays a full array.
  if (e.x == 0.0f && e.y == 0.0f) {
    if (e.z != 0.0f) o["rotation"] = Tidy(e.z);
  } else {
    o["rotation"] = TidyVec(e, false);
  }
  glm::vec3 s = t->localScale();
  if (s != glm::vec3(1.0f)) {
    if (s.x == s.y && s.y == s.z)
      o["scale"] = Tidy(s.x);
    else
      o["scale"] = TidyVec(s, false);
  }
  json comps = json::array();
  for (const auto& c : go->components()) {
    // The Transform's data is already stored as position, rotation and scale.
    if (c.get() == go->transform()) continue;
    if (!ComponentRegistry::Find(c->TypeName())) {
      QV_LOG_WARN("saving: component type '" << c->TypeName() << "' on '" << go->name
                                             << "' is not registered; left out");
      continue;
    }
    json fields = json::object();
    Reflector r(fields, false, &w);
    c->Reflect(r);
    json cj = {{"type", c->TypeName()}};
    if (!c->enabled()) cj["enabled"] = false;
    // Fields share one JSON object with "type" and "enabled", so a component must not reflect a
    // field under either name: it would replace that entry.
    for (auto it = fields.begin(); it != fields.end(); ++it) cj[it.key()] = *it;
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) o["components"] = std::move(comps);
  json children = json::array();
  for (Transform* c : t->children()) children.push_back(WriteObject(c->gameObject(), w));
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

}  // namespace

json DataFile::Save(const GameObject* root) {
  if (!root) return nullptr;
  Writer w;
  CollectPaths(root, ".", w);
  return WriteObject(root, w);
}

json DataFile::SaveScene(const std::vector<GameObject*>& roots) {
  // One Writer serves all roots, and every path is collected before anything is written, so
  // objects under different roots can refer to each other.
  Writer w;
  for (const GameObject* r : roots)
    if (r) CollectPaths(r, r->name, w);
  json objects = json::array();
  for (const GameObject* r : roots)
    if (r) objects.push_back(WriteObject(r, w));
  return {{"objects", std::move(objects)}};
}

}  // namespace qv
