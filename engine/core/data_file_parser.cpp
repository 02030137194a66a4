// Reading plain objects of a data file into their description.

#include "engine/core/data_file_parser.h"

#include "engine/core/layers.h"
#include "engine/core/registry.h"

namespace qv::datafile {

// Prefabs being built, innermost last: meeting one of them again is a cycle.
std::vector<std::string>& Building() {
  // One stack for the whole program, created on first use and handed out by reference. It has no
  // lock, so prefabs must be built on a single thread.
  static std::vector<std::string> stack;
  return stack;
}

std::string JoinPath(const std::string& parent, const std::string& name) {
  // Paths have no leading slash: an empty parent and "UI" give "UI", then "UI" and "Panel" give
  // "UI/Panel".
  return parent.empty() ? name : parent + "/" + name;
}

// Keys with a leading underscore are notes for the people who edit the file. An empty key is not a
// note and gets reported as unknown.
bool IsComment(const std::string& key) { return !key.empty() && key[0] == '_'; }

bool IsProperty(const std::string& key) {
  // Keep this list in step with the branches of Property: a key accepted here without a branch
  // there would be dropped silently.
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
  // Works on a copy so that a bad element leaves v untouched. If v is (1, 2, 3), [5] makes it (5,
  // 2, 3), while [5, "x"] changes nothing.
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

// Reads one object and everything below it. Most problems are recorded and reading goes on, so the
// result is true only if the whole subtree added no error.
bool Parser::Object(const json& j, const std::string& parentPath, int depth, Node& out) {
  if (!j.is_object()) {
    Fail(Around(parentPath), "expected an object {\"name\": ...}");
    return false;
  }
  if (j.contains("prefab") || j.contains("base")) return Instance(j, parentPath, depth, out);
  out = Node{};
  size_t before = errors_.size();
  // The name is read ahead of the other keys because JSON objects iterate in key order, where
  // "active" precedes "name", and the messages below need the full path.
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
        // The depth grows with each level, since a field group in a prefab uses it to find its way
        // back to the file's root.
        if (Object(c, path, depth + 1, child)) out.children.push_back(std::move(child));
      }
    } else {
      Fail(ObjectAt(path), "unknown key '" + key + "'");
    }
  }
  // Comparing counts also catches errors from nested calls whose return value only decided whether
  // to keep a part.
  return errors_.size() == before;
}

bool Parser::ReadName(const json& j, const std::string& parentPath, Node& out) {
  auto it = j.find("name");
  // Without a name the one already in out stays: the default for a plain object, the base's name
  // for an instance.
  if (it == j.end()) return true;
  if (!it->is_string() || it->get<std::string>().empty()) {
    Fail(Around(parentPath), "an object's 'name' is a non-empty string");
    return false;
  }
  std::string name = it->get<std::string>();
  // A slash separates the steps of a path and "." stands for the file's root, so neither could be
  // addressed as a name.
  if (name.find('/') != std::string::npos || name == ".") {
    Fail(Around(parentPath), "the name '" + name + "' cannot be used in paths");
    return false;
  }
  out.name = std::move(name);
  return true;
}

// Sets one value of the Node. A value of the wrong kind leaves the old one in place and adds an
// error that names the field.
void Parser::Property(Node& n, const std::string& key, const json& v, const std::string& path) {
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
      // The range was checked at 64 bits before narrowing to int; otherwise 4294967296 would wrap
      // to layer 0.
      n.layer = v.get<int>();
    } else {
      err = "expected a layer name or a number 0-31";
    }
  } else if (key == "position") {
    // With [x, y] the z stays as it was, which for an instance or override is the base's z.
    ReadVec(v, n.position, err);
  } else if (key == "rotation") {
    // A single number is the usual 2D case: degrees about z.
    if (v.is_number())
      n.euler.z = v.get<float>();
    else if (!ReadVec(v, n.euler, err))
      err = "expected degrees about z, or [x, y, z] in degrees";
  } else if (key == "scale") {
    // One number scales all three axes alike: 2 becomes (2, 2, 2).
    if (v.is_number())
      n.scale = glm::vec3(v.get<float>());
    else if (!ReadVec(v, n.scale, err))
      err = "expected a number, or [x, y] or [x, y, z]";
  }
  if (!err.empty()) Fail(ObjectAt(path) + " field '" + key + "'", err);
}

bool Parser::Component(const json& j, const std::string& path, int depth, ComponentNode& out) {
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
  // Checked while only descriptions exist, so a mistyped name is found before any object is
  // created.
  if (!ComponentRegistry::Find(out.type)) {
    Fail(ComponentAt(path, out.type), "unknown component type");
    return false;
  }
  return Fields(j, path, depth, out, false);
}

bool Parser::Fields(const json& j, const std::string& path, int depth, ComponentNode& c,
                    bool isOverride) {
  // In a scene, up is -1 and paths start at the scene's roots. In a prefab it equals the depth, so
  // a component two levels below the root gets 2.
  FieldGroup g{Up(depth), file_, json::object()};
  bool ok = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    // For a plain component the type has already been read by Component and is passed over here.
    if (key == "type") {
      if (isOverride) {
        Fail(ComponentAt(path, c.type), "an override cannot change a component's type");
        ok = false;
      }
    } else if (key == "enabled") {
      if (it->is_boolean()) {
        // Stored on the component, not in the group, so the file read last decides.
        c.enabled = it->get<bool>();
      } else {
        Fail(FieldAt(path, c.type, key), "expected true or false");
        ok = false;
      }
    } else {
      // Names and values are not checked yet; that happens when the Builder reads the fields into
      // the real component.
      g.fields[key] = *it;
    }
  }
  // An entry that holds only "enabled" or "type" adds no group.
  if (!g.fields.empty()) c.groups.push_back(std::move(g));
  return ok;
}

}  // namespace qv::datafile
