#pragma once
// Named object layers (32 of them). Names come from content/layers.json.

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv {

class Layers {
 public:
  static constexpr int kCount = 32;
  /// Index of a layer name, or -1 when no layer has that name.
  static int NameToLayer(std::string_view name);
  /// Name of a layer, empty when unnamed or out of range.
  static const std::string& LayerToName(int layer);
  /// Bit mask of the named layers, unknown names ignored (and logged).
  static uint32_t GetMask(std::initializer_list<std::string_view> names);
  static void SetName(int layer, std::string name);
  /// Reads {"layers": ["Default", ...]} (index = position); keeps the defaults on error.
  static bool Load(const std::filesystem::path& file);
  /// Back to the built-in names (Default, TransparentFX, Ignore Raycast, -, Water, UI).
  static void ResetToDefaults();
};

}  // namespace qv
