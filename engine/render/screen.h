#pragma once
// Screen: the size of the output in pixels, as Unity's Screen.width/height.
//
// The render system sets it from its device every frame; without a device
// (logic tests) it keeps what SetSize gave, 1920 x 1080 by default.

#include <glm/vec2.hpp>

namespace qv {

class Screen {
 public:
  static int width();
  static int height();
  static glm::vec2 size() { return {float(width()), float(height())}; }
  static void SetSize(int width, int height);
};

}  // namespace qv
