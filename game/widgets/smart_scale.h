#pragma once
// SmartScale: stretches a layout made for 16:9 to the screen's width. On creation the
// element's local x scale becomes (screen width / screen height) / (16 / 9): wider
// screens stretch it, narrower ones squeeze it.

#include "engine/core/component.h"

namespace qv::game {

class SmartScale : public Component {
  QV_COMPONENT(SmartScale)

 public:
  static constexpr float kDesignAspect = 1.77778f;
  void Awake() override;
};

}  // namespace qv::game
