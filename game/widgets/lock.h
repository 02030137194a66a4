#pragma once
// Lock: the lock marks of the menu's mode buttons. Before its first frame it hides the
// "lock" and "Image" children of every mode button whose mode the player has opened
// (maxLevel above the menu's threshold for it); locked modes keep both.

#include "engine/core/component.h"

namespace qv::game {

class Lock : public Component {
  QV_COMPONENT(Lock)

 public:
  void Start() override;
};

}  // namespace qv::game
