/*
 * Runs the wing beat as an endless linear tween over the frame index, up to the last sprite and
 * back, and Show copies the matching sprite to the renderer. The tween reaches the bird through a
 * handle, so a tick after its death does nothing.
 */
#include "game/combat/bird.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_renderer.h"

namespace qv::game {

QV_REGISTER_COMPONENT(Bird)

void Bird::Reflect(Reflector& r) {
  r.Field("render", render);
  r.Field("sprites", sprites);
  r.Field("t", t);
}

void Bird::Awake() {
  TFM = transform();
  if (!render) render = GetComponent<SpriteRenderer>();
  Show(0);
  if (sprites.size() < 2) return;
  Handle<Bird> me = this;
  beat_ = Tween::To([me] { return me ? me->frame_ : 0; },
                    [me](int v) {
                      if (me) me->Show(v);
                    },
                    int(sprites.size()) - 1, t)
              .Ease(Ease::Linear)
              .Loops(-1, LoopType::Yoyo)
              .SetTarget(this);
}

void Bird::Show(int index) {
  // An empty list fails this test too, so Awake's Show(0) changes nothing.
  if (index < 0 || index >= int(sprites.size())) return;
  frame_ = index;
  if (SpriteRenderer* r = render.Get()) r->sprite = sprites[size_t(index)];
}

}  // namespace qv::game
