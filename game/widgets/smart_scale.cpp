/*
 * Sets the element's local scale once, in Awake, from the screen's aspect ratio relative to the
 * design's.
 */
#include "game/widgets/smart_scale.h"

#include <algorithm>

#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/render/screen.h"

namespace qv::game {

QV_REGISTER_COMPONENT(SmartScale)

void SmartScale::Reflect(Reflector& r) { r.Field("cover", cover); }

void SmartScale::Awake() {
  if (Screen::height() <= 0) return;
  // A 2400 x 1080 screen gives about 1.25; 1440 x 1080 gives 0.75, which cover raises to 1.
  float x = float(Screen::width()) / float(Screen::height()) / kDesignAspect;
  if (cover) {
    float s = std::max(x, 1.0f);
    transform()->SetLocalScale({s, s, 1.0f});
  } else {
    transform()->SetLocalScale({x, 1.0f, 1.0f});
  }
}

}  // namespace qv::game
