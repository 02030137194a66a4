#pragma once
// DontDestroyOnLoad: keeps its (root) scene object across scene loads, set up in a
// scene file instead of code.

#include "engine/core/component.h"

namespace qv::game {

class DontDestroyOnLoad : public Component {
  QV_COMPONENT(DontDestroyOnLoad)

 public:
  void Awake() override;
};

}  // namespace qv::game
