#pragma once
// CoinsContainer: a fixed row of images, the digits of the menu's coin display.
// The images are the object's first coinLength children's, found on first use.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace qv::ui {
class Image;
}

namespace qv::game {

class CoinsContainer : public Component {
  QV_COMPONENT(CoinsContainer)

 public:
  /// Images in the row.
  int coinLength = 5;

  void Reflect(Reflector& r) override;

  /// The coinLength images, in child order (built on the first call). A child
  /// without an image, or too few children, is logged and left out.
  const std::vector<Handle<ui::Image>>& golds();

 private:
  std::vector<Handle<ui::Image>> golds_;
};

}  // namespace qv::game
