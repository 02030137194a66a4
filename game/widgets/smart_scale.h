#pragma once
// SmartScale: stretches a layout made for 16:9 to the screen's width. On creation the
// element's local x scale becomes (screen width / screen height) / (16 / 9): wider
// screens stretch it, narrower ones squeeze it. A backdrop set to `cover` keeps its
// proportions instead: scaled up evenly until it covers a wider screen, cropped at the
// sides of a narrower one (the canvas is always 1080 units tall), so a sun stays round.

#include "engine/core/component.h"

namespace qv::game {

class SmartScale : public Component {
  QV_COMPONENT(SmartScale)

 public:
  static constexpr float kDesignAspect = 1.77778f;
  bool cover = false;
  void Reflect(Reflector& r) override;
  void Awake() override;
};

}  // namespace qv::game
