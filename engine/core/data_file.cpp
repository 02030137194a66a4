#include "engine/core/data_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/core/json_reader.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv {
namespace datafile {

// Field values of one component written in one file. Paths in them start at
// the root of that file, which sits `up` parents above the component's
// object wherever the tree ends up (-1: at the scene's roots).
struct FieldGroup {
  int up = 0;
  std::string file;
  nlohmann::json fields = nlohmann::json::object();
};

struct ComponentNode {
  std::string type;
  bool enabled = true;
  std::vector<FieldGroup> groups;  // applied in order, later files last
};

struct Node {
  std::string name = "GameObject";
  bool active = true;
  std::string tag = "Untagged";
  int layer = 0;
  glm::vec3 position{0.0f};
  glm::vec3 euler{0.0f};
  glm::vec3 scale{1.0f};
  std::vector<ComponentNode> components;
  std::vector<Node> children;
};

}  // namespace datafile

namespace {

using datafile::ComponentNode;
using datafile::FieldGroup;
using datafile::Node;
using nlohmann::json;

// Prefabs being built, innermost last: meeting one of them again is a cycle.
std::vector<std::string>& Building() {
  static std::vector<std::string> stack;
  return stack;
}

std::string JoinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

bool IsComment(const std::string& key) { return !key.empty() && key[0] == '_'; }

bool IsProperty(const std::string& key) {
  return key == "active" || key == "tag" || key == "layer" || key == "position" ||
         key == "rotation" || key == "scale";
}

std::string ObjectAt(const std::string& path) { return "object '" + path + "'"; }
std::string ComponentAt(const std::string& path, const std::string& type) {
  return ObjectAt(path) + " component '" + type + "'";
}
std::string FieldAt(const std::string& path, const std::string& type, const std::string& field) {
  return ComponentAt(path, type) + " field '" + field + "'";
}

// [x], [x, y] or [x, y, z]; the components not written keep their value.
bool ReadVec(const json& j, glm::vec3& v, std::string& err) {
  if (!j.is_array() || j.empty() || j.size() > 3) {
    err = "expected [x, y] or [x, y, z]";
    return false;
  }
  glm::vec3 out = v;
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      err = "expected numbers";
      return false;
    }
    out[int(i)] = j[i].get<float>();
  }
  v = out;
  return true;
}

// Reads the description of one file (a scene or a prefab) into Nodes,
// expanding prefab instances and bases as it goes.
class Parser {
 public:
  Parser(std::string file, bool scene, std::vector<std::string>& errors)
      : file_(std::move(file)), scene_(scene), errors_(errors) {}

  void Fail(const std::string& where, const std::string& msg) {
    errors_.push_back(where.empty() ? file_ + ": " + msg : file_ + ": " + where + ": " + msg);
  }

  // An object (or a prefab instance) under `parentPath`, `depth` levels below the file's root.
  bool Object(const json& j, const std::string& parentPath, int depth, Node& out) {
    if (!j.is_object()) {
      Fail(Around(parentPath), "expected an object {\"name\": ...}");
      return false;
    }
    if (j.contains("prefab") || j.contains("base")) return Instance(j, parentPath, depth, out);
    out = Node{};
    size_t before = errors_.size();
    if (!ReadName(j, parentPath, out)) return false;
    std::string path = JoinPath(parentPath, out.name);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "name" || IsComment(key)) continue;
      if (IsProperty(key)) {
        Property(out, key, *it, path);
      } else if (key == "components") {
        if (!it->is_array()) {
          Fail(ObjectAt(path), "'components' is a list [{\"type\": ...}, ...]");
          continue;
        }
        for (const json& c : *it) {
          ComponentNode cn;
          if (Component(c, path, depth, cn)) out.components.push_back(std::move(cn));
        }
      } else if (key == "children") {
        if (!it->is_array()) {
          Fail(ObjectAt(path), "'children' is a list of objects");
          continue;
        }
        for (const json& c : *it) {
          Node child;
          if (Object(c, path, depth + 1, child)) out.children.push_back(std::move(child));
        }
      } else {
        Fail(ObjectAt(path), "unknown key '" + key + "'");
      }
    }
    return errors_.size() == before;
  }

 private:
  int Up(int depth) const { return scene_ ? -1 : depth; }

  std::string Around(const std::string& parentPath) const {
    return parentPath.empty() ? std::string() : "in " + ObjectAt(parentPath);
  }

  bool ReadName(const json& j, const std::string& parentPath, Node& out) {
    auto it = j.find("name");
    if (it == j.end()) return true;
    if (!it->is_string() || it->get<std::string>().empty()) {
      Fail(Around(parentPath), "an object's 'name' is a non-empty string");
      return false;
    }
    std::string name = it->get<std::string>();
    if (name.find('/') != std::string::npos || name == ".") {
      Fail(Around(parentPath), "the name '" + name + "' cannot be used in paths");
      return false;
    }
    out.name = std::move(name);
    return true;
  }

  void Property(Node& n, const std::string& key, const json& v, const std::string& path) {
    std::string err;
    if (key == "active") {
      if (v.is_boolean())
        n.active = v.get<bool>();
      else
        err = "expected true or false";
    } else if (key == "tag") {
      if (v.is_string() && !v.get<std::string>().empty())
        n.tag = v.get<std::string>();
      else
        err = "expected a tag name";
    } else if (key == "layer") {
      if (v.is_string()) {
        int l = Layers::NameToLayer(v.get<std::string>());
        if (l < 0)
          err = "unknown layer '" + v.get<std::string>() + "'";
        else
          n.layer = l;
      } else if (v.is_number_integer() && v.get<int64_t>() >= 0 &&
                 v.get<int64_t>() < Layers::kCount) {
        n.layer = v.get<int>();
      } else {
        err = "expected a layer name or a number 0-31";
      }
    } else if (key == "position") {
      ReadVec(v, n.position, err);
    } else if (key == "rotation") {
      // A single number is the usual 2D case: degrees about z.
      if (v.is_number())
        n.euler.z = v.get<float>();
      else if (!ReadVec(v, n.euler, err))
        err = "expected degrees about z, or [x, y, z] in degrees";
    } else if (key == "scale") {
      if (v.is_number())
        n.scale = glm::vec3(v.get<float>());
      else if (!ReadVec(v, n.scale, err))
        err = "expected a number, or [x, y] or [x, y, z]";
    }
    if (!err.empty()) Fail(ObjectAt(path) + " field '" + key + "'", err);
  }

  bool Component(const json& j, const std::string& path, int depth, ComponentNode& out) {
    if (!j.is_object()) {
      Fail(ObjectAt(path), "a component is an object {\"type\": ...}");
      return false;
    }
    auto type = j.find("type");
    if (type == j.end() || !type->is_string()) {
      Fail(ObjectAt(path), "a component needs a \"type\"");
      return false;
    }
    out.type = type->get<std::string>();
    if (out.type == "Transform") {
      Fail(ComponentAt(path, out.type),
           "write the transform as the object's position/rotation/scale");
      return false;
    }
    if (!ComponentRegistry::Find(out.type)) {
      Fail(ComponentAt(path, out.type), "unknown component type");
      return false;
    }
    return Fields(j, path, depth, out, false);
  }

  // Adds the fields of `j` (with "enabled") to a component as one group.
  bool Fields(const json& j, const std::string& path, int depth, ComponentNode& c,
              bool isOverride) {
    FieldGroup g{Up(depth), file_, json::object()};
    bool ok = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "type") {
        if (isOverride) {
          Fail(ComponentAt(path, c.type), "an override cannot change a component's type");
          ok = false;
        }
      } else if (key == "enabled") {
        if (it->is_boolean()) {
          c.enabled = it->get<bool>();
        } else {
          Fail(FieldAt(path, c.type, key), "expected true or false");
          ok = false;
        }
      } else {
        g.fields[key] = *it;
      }
    }
    if (!g.fields.empty()) c.groups.push_back(std::move(g));
    return ok;
  }

  bool Instance(const json& j, const std::string& parentPath, int depth, Node& out) {
    if (j.contains("prefab") && j.contains("base")) {
      Fail(Around(parentPath), "write 'prefab' or 'base', not both");
      return false;
    }
    const json& ref = j.contains("prefab") ? j["prefab"] : j["base"];
    if (!ref.is_string() || ref.get<std::string>().empty()) {
      Fail(Around(parentPath), "expected a prefab path such as \"Prefab/Name\"");
      return false;
    }
    std::string prefab = ref.get<std::string>();
    auto named = j.find("name");
    std::string provisional = JoinPath(
        parentPath, named != j.end() && named->is_string() ? named->get<std::string>() : prefab);
    auto base = Base(prefab, ObjectAt(provisional));
    if (!base) return false;
    out = *base;
    size_t before = errors_.size();
    if (!ReadName(j, parentPath, out)) return false;
    std::string path = JoinPath(parentPath, out.name);

    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "prefab" || key == "base" || key == "name" || key == "overrides" ||
          key == "addChildren" || key == "addComponents" || IsComment(key))
        continue;
      if (IsProperty(key))
        Property(out, key, *it, path);
      else if (key == "components" || key == "children")
        Fail(ObjectAt(path),
             "an instance of a prefab is changed with 'overrides', 'addChildren' and "
             "'addComponents', not '" +
                 key + "'");
      else
        Fail(ObjectAt(path), "unknown key '" + key + "'");
    }

    // Overrides first: they change what the base made; added parts are written in full here.
    if (auto it = j.find("overrides"); it != j.end()) {
      if (!it->is_object()) {
        Fail(ObjectAt(path), "'overrides' is {\"path/in/prefab\": {...}}");
      } else {
        for (auto o = it->begin(); o != it->end(); ++o) {
          std::string rel;
          int k = 0;
          Node* n = FindNode(out, o.key(), rel, k);
          if (!n)
            Fail(ObjectAt(path), "override of '" + o.key() + "': no such object in " + prefab);
          else
            Override(*n, *o, JoinPath(path, rel), depth + k);
        }
      }
    }
    if (auto it = j.find("addChildren"); it != j.end()) {
      if (!it->is_object()) {
        Fail(ObjectAt(path), "'addChildren' is {\"path/in/prefab\": [objects]}");
      } else {
        for (auto a = it->begin(); a != it->end(); ++a) {
          std::string rel;
          int k = 0;
          Node* n = FindNode(out, a.key(), rel, k);
          if (!n) {
            Fail(ObjectAt(path), "addChildren to '" + a.key() + "': no such object in " + prefab);
          } else if (!a->is_array()) {
            Fail(ObjectAt(path), "addChildren to '" + a.key() + "': expected a list of objects");
          } else {
            std::string at = JoinPath(path, rel);
            std::vector<Node> added;
            for (const json& c : *a) {
              Node child;
              if (Object(c, at, depth + k + 1, child)) added.push_back(std::move(child));
            }
            for (auto& c : added) n->children.push_back(std::move(c));
          }
        }
      }
    }
    if (auto it = j.find("addComponents"); it != j.end()) {
      if (!it->is_object()) {
        Fail(ObjectAt(path), "'addComponents' is {\"path/in/prefab\": [components]}");
      } else {
        for (auto a = it->begin(); a != it->end(); ++a) {
          std::string rel;
          int k = 0;
          Node* n = FindNode(out, a.key(), rel, k);
          if (!n) {
            Fail(ObjectAt(path), "addComponents to '" + a.key() + "': no such object in " + prefab);
          } else if (!a->is_array()) {
            Fail(ObjectAt(path), "addComponents to '" + a.key() + "': expected a list");
          } else {
            std::string at = JoinPath(path, rel);
            for (const json& c : *a) {
              ComponentNode cn;
              if (Component(c, at, depth + k, cn)) n->components.push_back(std::move(cn));
            }
          }
        }
      }
    }
    return errors_.size() == before;
  }

  void Override(Node& n, const json& ov, const std::string& path, int depth) {
    if (!ov.is_object()) {
      Fail(ObjectAt(path), "an override is an object {\"position\": ..., \"components\": ...}");
      return;
    }
    for (auto it = ov.begin(); it != ov.end(); ++it) {
      const std::string& key = it.key();
      if (IsComment(key)) continue;
      if (IsProperty(key)) {
        Property(n, key, *it, path);
      } else if (key == "components") {
        ComponentOverrides(n, *it, path, depth);
      } else if (key == "name") {
        Fail(ObjectAt(path), "an override cannot rename an object: paths to it would break");
      } else if (key == "children") {
        Fail(ObjectAt(path), "add children with 'addChildren'");
      } else {
        Fail(ObjectAt(path), "unknown key '" + key + "'");
      }
    }
  }

  // {"SpriteRenderer": {...}, "SpriteRenderer[1]": {...}}: by type, the n-th of that type.
  void ComponentOverrides(Node& n, const json& v, const std::string& path, int depth) {
    if (!v.is_object()) {
      Fail(ObjectAt(path) + " field 'components'", "expected {\"Type\": {fields}}");
      return;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::string type = it.key();
      size_t index = 0;
      if (size_t open = type.find('['); open != std::string::npos) {
        char* end = nullptr;
        std::string digits = type.substr(open + 1);
        long parsed = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || parsed < 0 || std::string(end) != "]") {
          Fail(ComponentAt(path, type), "write the n-th component of a type as \"Type[n]\"");
          continue;
        }
        index = size_t(parsed);
        type = type.substr(0, open);
      }
      ComponentNode* target = nullptr;
      size_t seen = 0;
      for (auto& c : n.components)
        if (c.type == type && seen++ == index) {
          target = &c;
          break;
        }
      if (!target) {
        Fail(ComponentAt(path, it.key()), "no such component to override");
        continue;
      }
      if (!it->is_object()) {
        Fail(ComponentAt(path, it.key()), "expected an object of fields");
        continue;
      }
      Fields(*it, path, depth, *target, true);
    }
  }

  // Finds `rel` ("", "body", "body/head") below `root`; sets the normalised path and its depth.
  static Node* FindNode(Node& root, const std::string& rel, std::string& normalised, int& depth) {
    Node* cur = &root;
    depth = 0;
    normalised.clear();
    std::stringstream parts(rel);
    std::string part;
    while (std::getline(parts, part, '/')) {
      if (part.empty()) continue;
      Node* next = nullptr;
      for (auto& c : cur->children)
        if (c.name == part) {
          next = &c;
          break;
        }
      if (!next) return nullptr;
      cur = next;
      ++depth;
      normalised = JoinPath(normalised, part);
    }
    return cur;
  }

  std::shared_ptr<const Node> Base(const std::string& prefab, const std::string& where) {
    auto& building = Building();
    if (auto it = std::find(building.begin(), building.end(), prefab); it != building.end()) {
      std::string chain;
      for (; it != building.end(); ++it) chain += *it + " -> ";
      Fail(where, "prefab cycle: " + chain + prefab);
      return nullptr;
    }
    if (!Resources::Resolve(prefab, {DataFile::kPrefabExtension})) {
      Fail(where, "no prefab '" + prefab + "'");
      return nullptr;
    }
    auto file = std::dynamic_pointer_cast<PrefabFile>(Resources::Load<Prefab>(prefab));
    if (!file || !file->description) {
      Fail(where, "prefab '" + prefab + "' did not load (its errors are logged above)");
      return nullptr;
    }
    return file->description;
  }

  std::string file_;
  bool scene_;
  std::vector<std::string>& errors_;
};

// Resolves the paths written in data files against the objects just built.
class Resolver final : public RefContext {
 public:
  const std::vector<GameObject*>* sceneRoots = nullptr;
  GameObject* scope = nullptr;  // the file's root; null: paths start at a scene root

  json SaveObject(GameObject*) override { return nullptr; }
  json SaveComponent(Component*) override { return nullptr; }

  GameObject* LoadObject(const json& j, std::string& err) override {
    if (!j.is_string()) {
      err = "expected an object path";
      return nullptr;
    }
    return Find(j.get<std::string>(), err);
  }

  Component* LoadComponent(const json& j, const char* typeName,
                           const std::function<bool(Component*)>& isType,
                           std::string& err) override {
    std::string path, type;
    int64_t index = 0;
    if (j.is_string()) {
      path = j.get<std::string>();
    } else if (j.is_object()) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "path" && it->is_string())
          path = it->get<std::string>();
        else if (it.key() == "type" && it->is_string())
          type = it->get<std::string>();
        else if (it.key() == "index" && it->is_number_integer() && it->get<int64_t>() >= 0)
          index = it->get<int64_t>();
        else {
          err = "unexpected '" + it.key() +
                "' in a component reference {\"path\", \"type\", \"index\"}";
          return nullptr;
        }
      }
    } else {
      err = "expected an object path or {\"path\": ..., \"index\": n}";
      return nullptr;
    }
    if (path.empty()) return nullptr;
    GameObject* go = Find(path, err);
    if (!go) return nullptr;
    // The transform comes last: a field of a general type means a behaviour, not the transform.
    std::vector<Component*> matches;
    auto consider = [&](Component* c) {
      if (isType(c) && (type.empty() || type == c->TypeName())) matches.push_back(c);
    };
    for (const auto& c : go->components())
      if (c.get() != go->transform()) consider(c.get());
    consider(go->transform());
    std::string wanted = type.empty() ? std::string(typeName) : type;
    if (matches.empty()) {
      err = "no " + wanted + " on '" + path + "'";
      return nullptr;
    }
    if (size_t(index) >= matches.size()) {
      err = "'" + path + "' has " + std::to_string(matches.size()) + " " + wanted + ", no index " +
            std::to_string(index);
      return nullptr;
    }
    return matches[size_t(index)];
  }

 private:
  GameObject* Find(const std::string& path, std::string& err) {
    if (path.empty()) return nullptr;
    GameObject* found = nullptr;
    if (scope) {
      if (path == ".") return scope;
      if (Transform* t = scope->transform()->Find(path)) found = t->gameObject();
    } else if (path == ".") {
      err = "'.' is a prefab's root; in a scene write the object's path";
      return nullptr;
    } else if (sceneRoots) {
      size_t slash = path.find('/');
      std::string rootName = path.substr(0, slash);
      std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
      for (GameObject* root : *sceneRoots) {
        if (root->name != rootName) continue;
        if (Transform* t = root->transform()->Find(rest)) {
          found = t->gameObject();
          break;
        }
      }
    }
    if (!found) err = "no object '" + path + "'";
    return found;
  }
};

struct Made {
  Component* component;
  const ComponentNode* node;
  GameObject* object;
  std::string path;
};

// Makes the objects and components of expanded Nodes, then reads their fields.
class Builder {
 public:
  Builder(std::string file, bool detached, std::vector<std::string>& errors)
      : file_(std::move(file)), detached_(detached), errors_(errors) {}

  GameObject* Build(const Node& n, Transform* parent, const std::string& parentPath) {
    GameObject* go = nullptr;
    if (detached_) {
      auto owned = GameObject::CreateDetached(n.name);
      go = owned.get();
      objects.push_back(std::move(owned));
      if (parent) go->transform()->SetParent(parent, false);
      go->SetActive(n.active);
    } else {
      go = GameObject::Create(n.name, parent);
      // Roots stay inactive until every field is read; that keeps Awake away.
      go->SetActive(parent ? n.active : false);
    }
    go->tag = n.tag;
    go->SetLayer(n.layer);
    Transform* t = go->transform();
    t->SetLocalPosition(n.position);
    t->SetLocalRotation(Transform::EulerToQuat(n.euler));
    t->SetLocalScale(n.scale);
    std::string path = JoinPath(parentPath, n.name);
    for (const auto& cn : n.components) {
      auto c = ComponentRegistry::Create(cn.type);
      if (!c) {
        errors_.push_back(file_ + ": " + ComponentAt(path, cn.type) + ": unknown component type");
        continue;
      }
      c->SetEnabled(cn.enabled);
      Component* raw = go->AttachComponent(std::move(c));
      made_.push_back({raw, &cn, go, path});
    }
    for (const auto& child : n.children) Build(child, t, path);
    return go;
  }

  void ReadFields(const std::vector<GameObject*>* sceneRoots) {
    Resolver resolver;
    resolver.sceneRoots = sceneRoots;
    for (const Made& m : made_) {
      for (const FieldGroup& g : m.node->groups) {
        resolver.scope = g.up < 0 ? nullptr : Ancestor(m.object, g.up);
        std::string origin = g.file == file_ ? "" : " (written in " + g.file + ")";
        json data = g.fields;
        Reflector r(data, true, &resolver);
        try {
          m.component->Reflect(r);
        } catch (const std::exception& e) {
          errors_.push_back(file_ + ": " + ComponentAt(m.path, m.node->type) + ": " + e.what() +
                            origin);
          continue;
        }
        for (const std::string& e : r.errors()) {
          size_t colon = e.find(": ");
          std::string field = colon == std::string::npos ? e : e.substr(0, colon);
          std::string msg = colon == std::string::npos ? "invalid" : e.substr(colon + 2);
          errors_.push_back(file_ + ": " + FieldAt(m.path, m.node->type, field) + ": " + msg +
                            origin);
        }
        for (const std::string& k : r.UnknownKeys())
          errors_.push_back(file_ + ": " + FieldAt(m.path, m.node->type, k) + ": unknown field" +
                            origin);
      }
    }
  }

  std::vector<std::unique_ptr<GameObject>> objects;  // detached trees only, root first

 private:
  static GameObject* Ancestor(GameObject* go, int up) {
    Transform* t = go->transform();
    for (int i = 0; i < up && t->parent(); ++i) t = t->parent();
    return t->gameObject();
  }

  std::string file_;
  bool detached_;
  std::vector<std::string>& errors_;
  std::vector<Made> made_;
};

void LogErrors(const std::vector<std::string>& errors) {
  for (const auto& e : errors) QV_LOG_ERROR(e);
}

// ---- writing ---------------------------------------------------------------

// The shortest decimal that reads back as the same float keeps files tidy.
json Tidy(float v) {
  char buf[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return std::strtod(buf, nullptr);
}

json TidyVec(const glm::vec3& v, bool dropZeroZ) {
  json a = json::array({Tidy(v.x), Tidy(v.y)});
  if (!dropZeroZ || v.z != 0.0f) a.push_back(Tidy(v.z));
  return a;
}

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

void CollectPaths(const GameObject* go, const std::string& path, Writer& w) {
  w.Add(go, path);
  for (Transform* c : go->transform()->children()) {
    std::string childPath =
        path == "." ? c->gameObject()->name : path + "/" + c->gameObject()->name;
    CollectPaths(c->gameObject(), childPath, w);
  }
}

json WriteObject(const GameObject* go, Writer& w) {
  json o = json::object();
  o["name"] = go->name;
  if (!go->activeSelf()) o["active"] = false;
  if (go->tag != "Untagged") o["tag"] = go->tag;
  if (go->layer() != 0) {
    const std::string& ln = Layers::LayerToName(go->layer());
    if (!ln.empty() && Layers::NameToLayer(ln) == go->layer())
      o["layer"] = ln;
    else
      o["layer"] = go->layer();
  }
  const Transform* t = go->transform();
  if (t->localPosition() != glm::vec3(0.0f)) o["position"] = TidyVec(t->localPosition(), true);
  glm::vec3 e = t->localEulerAngles();
  for (int i = 0; i < 3; ++i) e[i] = std::round(e[i] * 1e4f) / 1e4f;  // quaternion noise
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

// ---- DataFile ----------------------------------------------------------------

std::optional<json> DataFile::Parse(std::string_view text, std::string_view fileName,
                                    std::string& error) {
  // Comments are allowed: these files are written by hand.
  JsonReader::Options options;
  options.comments = true;
  std::string why;
  auto doc = JsonReader::Parse(text, options, why);
  if (!doc) error = std::string(fileName) + ": " + why;
  return doc;
}

DataFile::Result DataFile::LoadScene(
    const json& document, std::string_view fileName,
    const std::function<void(const std::vector<GameObject*>&)>& beforeActivate) {
  Result res;
  std::string file(fileName);
  Parser parser(file, true, res.errors);
  std::vector<Node> roots;
  // Nothing is created while the description is read, so a library error here only
  // rejects the file.
  try {
    if (!document.is_object() || !document.contains("objects")) {
      parser.Fail("", "a scene is an object {\"objects\": [...]}");
    } else {
      for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.key() == "objects") {
          if (!it->is_array()) {
            parser.Fail("", "'objects' is a list of objects");
            continue;
          }
          for (const json& o : *it) {
            Node n;
            if (parser.Object(o, "", 0, n)) roots.push_back(std::move(n));
          }
        } else if (!IsComment(it.key())) {
          parser.Fail("", "unknown key '" + it.key() + "'");
        }
      }
    }
  } catch (const json::exception& e) {
    parser.Fail("", e.what());
  }
  World* world = World::Current();
  if (res.errors.empty() && !world) parser.Fail("", "no world to load into");
  if (!res.errors.empty()) {
    LogErrors(res.errors);
    return res;
  }

  Builder builder(file, false, res.errors);
  std::vector<GameObject*> built;
  for (const Node& n : roots) built.push_back(builder.Build(n, nullptr, ""));
  builder.ReadFields(&built);
  if (!res.errors.empty()) {
    // Nothing woke up, so this runs no callbacks: the file leaves no trace.
    for (GameObject* go : built) DestroyImmediate(go);
    LogErrors(res.errors);
    return res;
  }
  if (beforeActivate) beforeActivate(built);
  std::vector<Handle<GameObject>> handles(built.begin(), built.end());
  std::vector<std::pair<GameObject*, bool>> activation;
  for (size_t i = 0; i < handles.size(); ++i)
    if (GameObject* go = handles[i].Get()) activation.emplace_back(go, roots[i].active);
  GameObject::SetActiveTogether(activation);
  for (auto& h : handles)
    if (GameObject* go = h.Get()) res.roots.push_back(go);
  res.ok = true;
  return res;
}

DataFile::Result DataFile::LoadSceneFile(
    const std::filesystem::path& file, std::string_view fileName,
    const std::function<void(const std::vector<GameObject*>&)>& beforeActivate) {
  Result res;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    res.errors.push_back(std::string(fileName) + ": cannot read " + file.string());
    LogErrors(res.errors);
    return res;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto doc = Parse(text.str(), fileName, error);
  if (!doc) {
    res.errors.push_back(error);
    LogErrors(res.errors);
    return res;
  }
  return LoadScene(*doc, fileName, beforeActivate);
}

DataFile::Result DataFile::BuildPrefab(PrefabFile& prefab) {
  Result res;
  std::string file = prefab.fileName.empty() ? prefab.path + kPrefabExtension : prefab.fileName;
  auto& building = Building();
  if (std::find(building.begin(), building.end(), prefab.path) != building.end()) {
    // A field of the prefab names the prefab itself (directly or through others).
    res.errors.push_back(file + ": the prefab refers to itself while it loads");
    LogErrors(res.errors);
    return res;
  }
  building.push_back(prefab.path);
  struct Pop {
    ~Pop() { Building().pop_back(); }
  } pop;

  Parser parser(file, false, res.errors);
  auto description = std::make_shared<Node>();
  try {
    parser.Object(prefab.document, "", 0, *description);
  } catch (const json::exception& e) {
    parser.Fail("", e.what());
  }
  if (!res.errors.empty()) {
    LogErrors(res.errors);
    return res;
  }
  Builder builder(file, true, res.errors);
  builder.Build(*description, nullptr, "");
  builder.ReadFields(nullptr);
  if (!res.errors.empty()) {
    LogErrors(res.errors);
    return res;
  }
  prefab.objects = std::move(builder.objects);
  prefab.description = std::move(description);
  prefab.document = nullptr;
  res.ok = true;
  return res;
}

json DataFile::Save(const GameObject* root) {
  if (!root) return nullptr;
  Writer w;
  CollectPaths(root, ".", w);
  return WriteObject(root, w);
}

json DataFile::SaveScene(const std::vector<GameObject*>& roots) {
  Writer w;
  for (const GameObject* r : roots)
    if (r) CollectPaths(r, r->name, w);
  json objects = json::array();
  for (const GameObject* r : roots)
    if (r) objects.push_back(WriteObject(r, w));
  return {{"objects", std::move(objects)}};
}

}  // namespace qv
