/*
 * Static accessors over one TimeState, looked up again on each call: the current world's, or a
 * shared fallback when there is none, so readings follow whichever world is current.
 */
#include "engine/core/time.h"

#include "engine/core/world.h"

namespace qv {

TimeState& Time::State() {
  static TimeState detached;  // when no world runs (tools)
  World* w = World::Current();
  return w ? w->time : detached;
}

// Inside a fixed step this and time() switch to the fixed clock; fixedDeltaTime() and fixedTime()
// read it regardless.
float Time::deltaTime() {
  auto& s = State();
  return s.inFixedStep ? s.fixedDeltaTime : s.deltaTime;
}
float Time::unscaledDeltaTime() { return State().unscaledDeltaTime; }
float Time::timeScale() { return State().timeScale; }
void Time::SetTimeScale(float scale) { State().timeScale = scale < 0 ? 0 : scale; }
float Time::fixedDeltaTime() { return State().fixedDeltaTime; }
float Time::time() {
  auto& s = State();
  return float(s.inFixedStep ? s.fixedTime : s.time);
}
float Time::unscaledTime() { return float(State().unscaledTime); }
double Time::fixedTime() { return State().fixedTime; }
float Time::realtimeSinceStartup() { return float(State().realtimeSinceStartup); }
int64_t Time::frameCount() { return State().frameCount; }

}  // namespace qv
