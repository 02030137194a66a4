/*
 * Gives the graphic its first colour in Start and leaves the rest to a tween bound to the
 * graphic's object.
 */
#include "game/widgets/tween_color.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace qv::game {

QV_REGISTER_COMPONENT(TweenColor)

void TweenColor::Reflect(Reflector& r) {
  r.Field("g", g);
  r.Field("beginColor", beginColor);
  r.Field("endColor", endColor);
  r.Field("duration", duration);
  r.Field("delay", delay);
  r.Field("loop", loop);
  r.Field("loopType", loopType);
}

void TweenColor::Start() {
  ui::Graphic* graphic = g ? g.Get() : GetComponent<ui::Graphic>();
  if (!graphic) return;
  // The tween's callbacks hold this handle, so once the graphic is gone they read white and write
  // nothing.
  Handle<ui::Graphic> target = graphic;
  // Comes before the tween is built, as its getter returns the graphic's current colour.
  graphic->color = beginColor;
  tween_ = Tween::Color([target] { return target ? target->color : Color::White(); },
                        [target](Color c) {
                          if (target) target->color = c;
                        },
                        endColor, duration)
               .Ease(Ease::Linear)
               .Delay(delay)
               .Loops(loop, loopType)
               .SetTarget(graphic->gameObject());
}

}  // namespace qv::game
