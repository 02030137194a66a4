#include "game/widgets/smart_scale.h"

#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/render/screen.h"

namespace qv::game {

QV_REGISTER_COMPONENT(SmartScale)

void SmartScale::Awake() {
  if (Screen::height() <= 0) return;
  float aspect = float(Screen::width()) / float(Screen::height());
  transform()->SetLocalScale({aspect / kDesignAspect, 1.0f, 1.0f});
}

}  // namespace qv::game
