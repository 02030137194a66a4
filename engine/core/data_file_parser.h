#pragma once
// Inside the data-file reader, not part of the engine's API: the expanded description of an
// object tree and the parser that makes it from a file. data_file_parser.cpp reads plain
// objects, data_file_prefab.cpp expands prefab instances and bases; data_file.cpp builds
// the objects and data_file_write.cpp writes trees back.

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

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

namespace datafile {

using nlohmann::json;

// Prefabs being built, innermost last: meeting one of them again is a cycle.
std::vector<std::string>& Building();

std::string JoinPath(const std::string& parent, const std::string& name);
bool IsComment(const std::string& key);
bool IsProperty(const std::string& key);
std::string ObjectAt(const std::string& path);
std::string ComponentAt(const std::string& path, const std::string& type);
std::string FieldAt(const std::string& path, const std::string& type, const std::string& field);
// [x], [x, y] or [x, y, z]; the components not written keep their value.
bool ReadVec(const json& j, glm::vec3& v, std::string& err);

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
  bool Object(const json& j, const std::string& parentPath, int depth, Node& out);

 private:
  int Up(int depth) const { return scene_ ? -1 : depth; }

  std::string Around(const std::string& parentPath) const {
    return parentPath.empty() ? std::string() : "in " + ObjectAt(parentPath);
  }

  bool ReadName(const json& j, const std::string& parentPath, Node& out);

  void Property(Node& n, const std::string& key, const json& v, const std::string& path);

  bool Component(const json& j, const std::string& path, int depth, ComponentNode& out);

  // Adds the fields of `j` (with "enabled") to a component as one group.
  bool Fields(const json& j, const std::string& path, int depth, ComponentNode& c, bool isOverride);

  bool Instance(const json& j, const std::string& parentPath, int depth, Node& out);

  void Override(Node& n, const json& ov, const std::string& path, int depth);

  // {"SpriteRenderer": {...}, "SpriteRenderer[1]": {...}}: by type, the n-th of that type.
  void ComponentOverrides(Node& n, const json& v, const std::string& path, int depth);

  // Finds `rel` ("", "body", "body/head") below `root`; sets the normalised path and its depth.
  static Node* FindNode(Node& root, const std::string& rel, std::string& normalised, int& depth);

  std::shared_ptr<const Node> Base(const std::string& prefab, const std::string& where);

  std::string file_;
  bool scene_;
  std::vector<std::string>& errors_;
};

}  // namespace datafile
}  // namespace qv
