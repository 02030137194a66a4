/*
 * Fades tint_, a multiplier kept apart from the reflected color. CrossFadeColor records a fade,
 * Update advances it each frame, and VertexColor multiplies the tint and the group alpha into a
 * base colour.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/core/registry.h"
#include "engine/core/time.h"

namespace qv::ui {

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
  if (!useAlpha) target.a = tint_.a;
  // Applied at once, which also keeps Update from dividing by a zero duration.
  if (duration <= 0.0f) {
    tint_ = target;
    fading_ = false;
    return;
  }
  // Starting from the current tint lets a new fade take over a running one without a jump.
  fadeFrom_ = tint_;
  fadeTo_ = target;
  fadeDuration_ = duration;
  fadeElapsed_ = 0.0f;
  fadeUnscaled_ = ignoreTimeScale;
  fading_ = true;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  Color target = tint_;
  target.a = alpha;
  CrossFadeColor(target, duration, ignoreTimeScale, true);
}

Color32 Graphic::VertexColor(Color base, float groupAlpha) const {
  Color c = base * tint_;
  c.a *= groupAlpha;
  return Color32(c);
}

void Graphic::Update() {
  if (!fading_) return;
  fadeElapsed_ += fadeUnscaled_ ? Time::unscaledDeltaTime() : Time::deltaTime();
  float t = std::min(1.0f, fadeElapsed_ / fadeDuration_);
  tint_ = Color::Lerp(fadeFrom_, fadeTo_, t);
  if (t >= 1.0f) fading_ = false;
}

void Graphic::Reflect(Reflector& r) {
  r.Field("color", color);
  r.Field("raycastTarget", raycastTarget);
}

}  // namespace qv::ui
