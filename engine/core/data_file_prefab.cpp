// Prefab instances and bases in a data file: the base's description, then the instance's
// overrides and additions merged into it.

#include <algorithm>
#include <sstream>

#include "engine/core/data_file.h"
#include "engine/core/data_file_parser.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"

namespace qv::datafile {

// Expands "prefab" and "base" alike: copy the base's description, then apply this file's
// properties, overrides, children and components to the copy. The result is an ordinary Node tree,
// so the Builder needs no knowledge of prefabs.
bool Parser::Instance(const json& j, const std::string& parentPath, int depth, Node& out) {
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
  // Base may fail before the final name is known, so its messages use the written name or, failing
  // that, the prefab path.
  std::string provisional = JoinPath(
      parentPath, named != j.end() && named->is_string() ? named->get<std::string>() : prefab);
  auto base = Base(prefab, ObjectAt(provisional));
  if (!base) return false;
  // A full copy, because the base's description is shared and must not change. Its field groups
  // keep their own file and up, which still fit: up counts from the component's object to the
  // base's root, and that root is now this object, however deep it sits.
  out = *base;
  size_t before = errors_.size();
  // Runs after the copy so that a missing name leaves the base's name standing.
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
        // k is how far the target lies below this object. If this object is at depth 1 and the key
        // is "body/head", k is 2 and the override is written at depth 3, so its paths start at the
        // root of this file and not at the base's.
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
        // Looked up afresh for each key, because appending to a list of children can move Nodes
        // and leave older pointers invalid. A later key can also reach a child that an earlier one
        // added.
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
            // Added children sit one level below the target: for a target at depth 1 they are read
            // at depth 2.
            if (Object(c, at, depth + k + 1, child)) added.push_back(std::move(child));
          }
          for (auto& c : added) n->children.push_back(std::move(c));
        }
      }
    }
  }
  // Comes after addChildren, so its keys can also name objects that were added there.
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
            // Unlike an added child, the component sits on the target itself, so its depth has no
            // extra level.
            if (Component(c, at, depth + k, cn)) n->components.push_back(std::move(cn));
          }
        }
      }
    }
  }
  return errors_.size() == before;
}

// Changes a Node inside the instance's own copy. Keys that are not written keep the base's values,
// and a problem with one key does not stop the others from being read.
void Parser::Override(Node& n, const json& ov, const std::string& path, int depth) {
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

void Parser::ComponentOverrides(Node& n, const json& v, const std::string& path, int depth) {
  if (!v.is_object()) {
    Fail(ObjectAt(path) + " field 'components'", "expected {\"Type\": {fields}}");
    return;
  }
  for (auto it = v.begin(); it != v.end(); ++it) {
    std::string type = it.key();
    size_t index = 0;
    // "Text[1]" leaves "1]" after the bracket; strtol reads 1 and must stop exactly at the closing
    // bracket, so "Text[1" and "Text[1]x" are refused. A plain "Text" means index 0.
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
    // Appends a group after those of the base instead of merging the JSON, so each group keeps the
    // file and root its paths belong to.
    Fields(*it, path, depth, *target, true);
  }
}

// Follows the names from root downwards and takes the first child that fits at each step. An empty
// path gives root itself at depth 0. On failure the outputs hold only the part walked so far, so
// callers must test the pointer first.
Node* Parser::FindNode(Node& root, const std::string& rel, std::string& normalised, int& depth) {
  Node* cur = &root;
  depth = 0;
  normalised.clear();
  std::stringstream parts(rel);
  std::string part;
  while (std::getline(parts, part, '/')) {
    // Skips doubled or outer slashes: "/body//head" becomes "body/head" with depth 2.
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

// Returns the finished description of another prefab, loading it if needed, or null after
// recording an error against the given place.
std::shared_ptr<const Node> Parser::Base(const std::string& prefab, const std::string& where) {
  auto& building = Building();
  if (auto it = std::find(building.begin(), building.end(), prefab); it != building.end()) {
    std::string chain;
    // The chain starts where the prefab was first met: with A, B, C being built, asking for B
    // reports "B -> C -> B".
    for (; it != building.end(); ++it) chain += *it + " -> ";
    Fail(where, "prefab cycle: " + chain + prefab);
    return nullptr;
  }
  // Asked before loading, so that a missing file gets a different message from one that exists but
  // has errors.
  if (!Resources::Resolve(prefab, {DataFile::kPrefabExtension})) {
    Fail(where, "no prefab '" + prefab + "'");
    return nullptr;
  }
  auto file = std::dynamic_pointer_cast<PrefabFile>(Resources::Load<Prefab>(prefab));
  // BuildPrefab sets the description only on success, so a null one means that the build failed or
  // has not finished.
  if (!file || !file->description) {
    Fail(where, "prefab '" + prefab + "' did not load (its errors are logged above)");
    return nullptr;
  }
  return file->description;
}

}  // namespace qv::datafile
