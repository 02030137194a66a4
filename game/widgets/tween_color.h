#pragma once
// TweenColor: a colour pulse. Before its first frame the graphic takes beginColor and
// then tweens to endColor over duration seconds, linearly, after delay seconds, `loop`
// times in the loopType manner (−1 loops for ever).

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/tween.h"
#include "engine/ui/graphic.h"

namespace qv::game {

class TweenColor : public Component {
  QV_COMPONENT(TweenColor)

 public:
  /// The graphic coloured; this element's own graphic when empty.
  Handle<ui::Graphic> g;
  Color beginColor = Color::White();
  Color endColor = Color::White();
  float duration = 1.0f;
  float delay = 0.0f;
  int loop = 1;
  /// In data files 0 = Restart, 1 = Yoyo (there and back), 2 = Incremental.
  LoopType loopType = LoopType::Restart;

  void Reflect(Reflector& r) override;
  void Start() override;

 private:
  TweenHandle tween_;
};

}  // namespace qv::game
