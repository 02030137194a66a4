#pragma once
// Sorting layers: named draw groups, drawn in list order (first is at the back).
//
// The order comes from content/sorting_layers.json, {"layers": ["Default", ...]},
// read by the render system when it starts; built in there is only "Default".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class SortingLayers {
 public:
  /// Position of the layer in draw order; an unknown name sorts as "Default" (logged once).
  static int IndexOf(std::string_view name);
  static const std::vector<std::string>& Names();
  /// Replaces the order; "Default" is appended when missing.
  static void SetNames(std::vector<std::string> names);
  /// Reads the order from a file; keeps the current one (logged) on error.
  static bool Load(const std::filesystem::path& file);
  /// True once an order was set or loaded.
  static bool IsConfigured();
  static void ResetToDefaults();
};

}  // namespace qv
