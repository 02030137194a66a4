#pragma once
// Bird: the wing beat of the hunter mode's birds — its frames shown back and
// forth (0 → last → 0 …) for as long as it lives. The hunter mode moves it.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/tween.h"

namespace qv {
class Sprite;
class SpriteRenderer;
}  // namespace qv

namespace qv::game {

class Bird : public Component {
  QV_COMPONENT(Bird)

 public:
  Handle<Transform> TFM;
  Handle<SpriteRenderer> render;
  std::vector<std::shared_ptr<Sprite>> sprites;
  /// Seconds to run through the frames once.
  float t = 0.4f;

  void Reflect(Reflector& r) override;
  void Awake() override;

  /// The frame shown now.
  int frame() const { return frame_; }

 private:
  void Show(int index);

  int frame_ = 0;
  TweenHandle beat_;
};

}  // namespace qv::game
