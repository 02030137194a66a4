#pragma once
// Base of every loadable resource (text, textures, sprites, clips, prefabs...).

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class Asset {
 public:
  virtual ~Asset() = default;
  /// The resource path it was loaded from ("Texture2D/Arrow3"); empty when made in code.
  std::string path;
};

/// Raw bytes or text: ".bytes", ".txt", ".json", ".csv".
class TextAsset : public Asset {
 public:
  std::vector<uint8_t> bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

}  // namespace qv
