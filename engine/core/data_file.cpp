/*
 * Turns JSON text into live scene objects or a prefab template. A Parser first reads the whole
 * document into Nodes, which are plain data; a Builder then creates objects and components from
 * them and afterwards fills in the fields, with a Resolver turning written paths into pointers.
 * The order matters, because a path may name an object that comes later in the file. Parser,
 * Builder and the load functions append to one error list, which must be empty before building
 * starts and again before the result is used. Scene roots are activated at the very end, while
 * prefab templates stay detached.
 */
#include "engine/core/data_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/json_reader.h"
#include "engine/core/data_file_parser.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv {
namespace {

using datafile::Building;
using datafile::ComponentAt;
using datafile::ComponentNode;
using datafile::FieldAt;
using datafile::FieldGroup;
using datafile::IsComment;
using datafile::JoinPath;
using datafile::Node;
using datafile::Parser;
using nlohmann::json;

// Resolves the paths written in data files against the objects just built.
class Resolver final : public RefContext {
 public:
  const std::vector<GameObject*>* sceneRoots = nullptr;
  GameObject* scope = nullptr;  // the file's root; null: paths start at a scene root

  // This context only turns paths into pointers, so the saving half of the interface answers with
  // null JSON.
  json SaveObject(GameObject*) override { return nullptr; }
  json SaveComponent(Component*) override { return nullptr; }

  GameObject* LoadObject(const json& j, std::string& err) override {
    if (!j.is_string()) {
      err = "expected an object path";
      return nullptr;
    }
    return Find(j.get<std::string>(), err);
  }

  // Accepts a path string or an object with path, type and index. The type narrows the search to
  // one exact type name, and the index counts from 0 among the components that match; without
  // either, the first fitting component is taken. An empty path gives null and leaves err alone,
  // unlike a path that leads nowhere.
  Component* LoadComponent(const json& j, const char* typeName,
                           const std::function<bool(Component*)>& isType,
                           std::string& err) override {
    std::string path, type;
    int64_t index = 0;
    if (j.is_string()) {
      path = j.get<std::string>();
    } else if (j.is_object()) {
      // A known key with an unusable value, such as an index of -1, falls through to the same
      // error as an unknown key.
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
    // With two matches, index 1 is the last valid one and index 2 is an error. Negative values
    // were refused while reading, so the cast keeps the number.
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
    // With a scope, paths are relative to that object and "." is the object itself. Without one,
    // the first part of the path has to name a scene root.
    if (scope) {
      if (path == ".") return scope;
      if (Transform* t = scope->transform()->Find(path)) found = t->gameObject();
    } else if (path == ".") {
      err = "'.' is a prefab's root; in a scene write the object's path";
      return nullptr;
    } else if (sceneRoots) {
      // "UI/Panel/Title" splits into the root name "UI" and the rest "Panel/Title"; a bare "UI"
      // leaves the rest empty. Roots may share a name, so one that lacks the rest does not end the
      // search and the next root of that name is tried.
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

// One created component waiting for its fields. The node pointer leads into the Node tree given to
// Build, so that tree must stay alive and unmoved until ReadFields is done.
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

  // Creates the object, then its components, then its children by recursion, so a parent exists
  // before anything below it. Field values are not touched here; made_ records each component for
  // ReadFields, which must wait until all roots are built.
  GameObject* Build(const Node& n, Transform* parent, const std::string& parentPath) {
    GameObject* go = nullptr;
    if (detached_) {
      auto owned = GameObject::CreateDetached(n.name);
      go = owned.get();
      // The list takes ownership before the recursion goes on, which is what puts the root first
      // and parents ahead of their children.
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
        // Building goes on after this so that one load reports as many problems as possible; the
        // recorded error makes the caller reject the result.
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

  // Applies the field groups of each component in their stored order, so a base's values are read
  // before the overrides of the file that uses it. The roots are null for prefabs, whose groups
  // resolve from an ancestor instead.
  void ReadFields(const std::vector<GameObject*>* sceneRoots) {
    Resolver resolver;
    resolver.sceneRoots = sceneRoots;
    for (const Made& m : made_) {
      for (const FieldGroup& g : m.node->groups) {
        // Groups of one component can come from different files, so the starting point for paths
        // is worked out again for each group.
        resolver.scope = g.up < 0 ? nullptr : Ancestor(m.object, g.up);
        std::string origin = g.file == file_ ? "" : " (written in " + g.file + ")";
        // The Reflector works on a copy; the description itself is kept for derived prefabs.
        json data = g.fields;
        Reflector r(data, true, &resolver);
        try {
          m.component->Reflect(r);
        } catch (const std::exception& e) {
          // An exception costs only the rest of this group; the remaining groups and components
          // are still read and checked.
          errors_.push_back(file_ + ": " + ComponentAt(m.path, m.node->type) + ": " + e.what() +
                            origin);
          continue;
        }
        for (const std::string& e : r.errors()) {
          // "fontSize: expected a number" splits at the first colon into the field "fontSize" and
          // the message after the space. Text without a separator is taken as the field name, with
          // "invalid" as the message.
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
  // Climbs from the component's object to the root of the file that wrote the group: for a
  // component on "body/head", up is 2 and two steps reach the root. The climb stops early at an
  // object without a parent.
  static GameObject* Ancestor(GameObject* go, int up) {
    Transform* t = go->transform();
    for (int i = 0; i < up && t->parent(); ++i) t = t->parent();
    return t->gameObject();
  }

  std::string file_;
  bool detached_;
  // Refers to the caller's list, which has to outlive the Builder.
  std::vector<std::string>& errors_;
  std::vector<Made> made_;
};

void LogErrors(const std::vector<std::string>& errors) {
  for (const auto& e : errors) QV_LOG_ERROR(e);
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
      // Walks over all keys instead of fetching "objects" directly, so that misspelled keys are
      // reported too.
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
  // The Builder keeps pointers into roots, so the vector must not change between here and the end
  // of ReadFields.
  for (const Node& n : roots) built.push_back(builder.Build(n, nullptr, ""));
  builder.ReadFields(&built);
  if (!res.errors.empty()) {
    // Nothing woke up, so this runs no callbacks: the file leaves no trace.
    for (GameObject* go : built) DestroyImmediate(go);
    LogErrors(res.errors);
    return res;
  }
  // Taken before the callback: whatever it destroys (the old scene's OnDestroy may reach
  // new objects too) then reads as gone instead of dangling.
  std::vector<Handle<GameObject>> handles(built.begin(), built.end());
  if (beforeActivate) beforeActivate(built);
  std::vector<std::pair<GameObject*, bool>> activation;
  // Build left the roots inactive whatever the file said, so the wanted state comes from the
  // description. Handles and roots share their indices, and a root destroyed by the callback is
  // skipped.
  for (size_t i = 0; i < handles.size(); ++i)
    if (GameObject* go = handles[i].Get()) activation.emplace_back(go, roots[i].active);
  GameObject::SetActiveTogether(activation);
  // Checked once more, because the callbacks run by the activation can destroy roots as well.
  for (auto& h : handles)
    if (GameObject* go = h.Get()) res.roots.push_back(go);
  res.ok = true;
  return res;
}

DataFile::Result DataFile::LoadSceneFile(
    const std::filesystem::path& file, std::string_view fileName,
    const std::function<void(const std::vector<GameObject*>&)>& beforeActivate) {
  Result res;
  // Binary mode keeps the bytes as they are on disk, so offsets in syntax errors fit the file.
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
  // LoadScene logs its own errors, so nothing is logged again here.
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
  // The entry stays until the function returns, which covers reading the fields as well as
  // parsing.
  building.push_back(prefab.path);
  // Takes the entry off on every way out, including an exception. Nested builds remove theirs
  // first, so the last entry is this prefab's own.
  struct Pop {
    ~Pop() { Building().pop_back(); }
  } pop;

  Parser parser(file, false, res.errors);
  // Shared, because derived prefabs read it long after this call and the Builder's pointers need a
  // Node that stays in place.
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
  // The prefab is changed only after everything has succeeded. On an earlier return its
  // description is left as it was, and the detached objects go away with the Builder.
  prefab.objects = std::move(builder.objects);
  prefab.description = std::move(description);
  prefab.document = nullptr;
  res.ok = true;
  return res;
}

}  // namespace qv
