// Built in the web build and run by node over the content folder: every component
// type a scene or prefab names must be registered in the linked game. The page links
// the engine and the game as static libraries, where a registration nothing else
// refers to is dropped by the linker unless the libraries are linked whole.
//
//   node build-web/qv_registry_check.js content
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/data_file.h"
#include "engine/core/registry.h"

namespace {

void Collect(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (auto it = j.find("components"); it != j.end() && it->is_array())
      for (const auto& c : *it)
        if (c.is_object() && c.contains("type") && c["type"].is_string())
          out.insert(c["type"].get<std::string>());
    for (const auto& [key, value] : j.items()) Collect(value, out);
  } else if (j.is_array()) {
    for (const auto& v : j) Collect(v, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_registry_check CONTENT_DIR\n");
    return 2;
  }
  std::set<std::string> named;
  int files = 0, failures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    std::string name = entry.path().filename().string();
    bool scene = entry.path().parent_path().filename() == "scenes" && name.ends_with(".json");
    if (!entry.is_regular_file() || !(scene || name.ends_with(qv::DataFile::kPrefabExtension)))
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto doc = qv::DataFile::Parse(text.str(), entry.path().string(), error);
    if (!doc) {
      std::fprintf(stderr, "%s\n", error.c_str());
      ++failures;
      continue;
    }
    ++files;
    Collect(*doc, named);
  }
  for (const auto& type : named) {
    if (qv::ComponentRegistry::Find(type)) continue;
    std::fprintf(stderr, "component '%s' is named by the content but not registered\n", type.c_str());
    ++failures;
  }
  std::printf("%d files, %zu component types named, %d problems\n", files, named.size(), failures);
  return failures == 0 && files > 0 && !named.empty() ? 0 : 1;
}
