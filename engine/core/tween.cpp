/*
 * Animates values, or waits to make a call, as the current world's TweenSystem is updated. The
 * Tween factories build a TweenState and pass it to Add; the returned TweenHandle holds just an id
 * and looks the tween up again for each change. OnUpdate steps live tweens through Advance, which
 * writes values and hands over to Finish at the end. While update and completion callbacks run,
 * busy_ is raised: killed tweens are only flagged and new ones wait in pending_, until Sweep runs
 * with busy_ back at zero. Start values are read late, not at creation.
 */
#include "engine/core/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace qv {
namespace {

// Float frame times summed over many frames miss round durations by a few
// ulps (50 × 0.02f < 1); this much slack lands them on the expected frame.
constexpr double kTimeSlack = 1e-6;

uint64_t NextTweenId() {
  static uint64_t next = 0;  // global, so a handle never matches a tween of another world
  return ++next;
}

float Mix(float a, float b, double s) { return a + (b - a) * float(s); }
int Mix(int a, int b, double s) {
  // Half away from zero, as the header promises. Float error puts an exact
  // half at 29.49999997 (30→0 at 0.5 s of 30 s), so a hair under a half
  // counts as a half.
  double v = double(a) + (double(b) - double(a)) * s;
  // 1.5 becomes 2 and -1.5 becomes -2; copysign points the nudge away from zero on both sides.
  return int(std::lround(v + std::copysign(1e-4, v)));
}
template <class V>
V Mix(const V& a, const V& b, double s) {
  return a + (b - a) * float(s);
}
Color Mix(const Color& a, const Color& b, double s) {
  float f = float(s);
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
          a.a + (b.a - a.a) * f};
}

// Brings a difference into [-180, 180]: from 350 to 10 is -340, which becomes 20, while from 10 to
// 350 is 340 and becomes -20.
float WrapDegrees180(float d) {
  d = std::fmod(d, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace

namespace detail {

// What the tween's life depends on. A component target stores its object as well, so killing by
// object finds it too.
struct TweenTarget {
  Handle<GameObject> object;  // the object, or the component's object
  Handle<Component> component;
  bool bound = false;
  bool isComponent = false;

  bool Alive() const {
    if (!bound) return true;
    GameObject* go = object.Get();
    if (!go || go->IsDestroyPending()) return false;
    if (!isComponent) return true;
    Component* c = component.Get();
    return c && !c->IsDestroyPending();
  }
};

// One tween's settings and progress. Delayed calls use it directly, as a plain timer whose Apply
// does nothing; ValueTween adds the value.
struct TweenState {
  virtual ~TweenState() = default;
  /// Reads the start value (once).
  virtual void Capture() {}
  /// Writes start + (end − start)·(cycle + eased).
  virtual void Apply(int64_t /*cycle*/, float /*eased*/) {}
  virtual void MakeFrom() {}

  uint64_t id = 0;
  int64_t createdFrame = 0;
  // Two clocks: this one runs until the delay is used up, then elapsed counts across all loops
  // together and is not reset between them.
  double delayElapsed = 0;
  double elapsed = 0;  // since the delay ended
  float duration = 0;
  double invDuration = 0;  // 0 for a zero duration
  float delay = 0;
  int loops = 1;  // < 0: forever
  LoopType loopType = LoopType::Restart;
  qv::Ease ease = qv::Ease::OutQuad;
  EaseFunction easeFn = EaseFunctionOf(qv::Ease::OutQuad);  // cached: no table walk per frame
  bool ignoreTimeScale = false;
  bool paused = false;
  bool killed = false;
  bool started = false;   // delay over
  bool captured = false;  // start value known
  TweenTarget target;
  std::function<void()> action;  // a delayed call's callback
  std::function<void()> onComplete;
  std::function<void()> onUpdate;

  // The ends bypass the curve, so they are exactly 0 and 1 and ValueTween::Apply can test for them
  // by equality.
  float Eased(float t) const { return t <= 0 ? 0.0f : (t >= 1 ? 1.0f : easeFn(t)); }
  void SetDuration(float seconds) {
    duration = std::max(seconds, 0.0f);
    invDuration = duration > 0 ? 1.0 / duration : 0.0;
  }
  void SetEase(qv::Ease e) {
    ease = e;
    easeFn = EaseFunctionOf(e);
  }

  void ApplyAt(int64_t loop, float frac) {
    switch (loopType) {
      case LoopType::Restart: Apply(0, Eased(frac)); break;
      // Odd loops run backwards: loop 1 at 0.25 gives the eased value for 0.75, retracing the
      // outward path.
      case LoopType::Yoyo: Apply(0, loop % 2 == 0 ? Eased(frac) : Eased(1 - frac)); break;
      // Each loop builds on the last: from 0 to 10 with a linear ease, loop 2 at 0.5 writes 10 *
      // 2.5 = 25.
      case LoopType::Incremental: Apply(loop, Eased(frac)); break;
    }
  }
  /// The value at the end of loop `loop`.
  void ApplyEnd(int64_t loop) {
    switch (loopType) {
      case LoopType::Restart: Apply(0, 1); break;
      // With 2 loops the last one is loop 1, so a yoyo finishes on its start value; with 3 it
      // finishes on its end value.
      case LoopType::Yoyo: Apply(0, loop % 2 == 0 ? 1.0f : 0.0f); break;
      case LoopType::Incremental: Apply(loop, 1); break;
    }
  }
  // The slack lets a loop count as done a hair early: 0.9999999 s of a 1 s tween already gives
  // loop 1.
  int64_t CurrentLoop() const { return int64_t((elapsed + kTimeSlack) * invDuration); }
};

// Animates a T through the caller's get and set. Capture or MakeFrom settles start and end,
// whichever comes first; the captured flag then turns the other into a no-op.
template <class T>
struct ValueTween final : TweenState {
  std::function<T()> get;
  std::function<void(T)> set;
  T start{};
  T end{};
  bool angular = false;  // float degrees: take the short way round

  void Capture() override {
    if (captured) return;
    start = get();
    captured = true;
    Normalise();
  }
  void Apply(int64_t cycle, float eased) override {
    // The exact ends, not a lerp that may miss them by an ulp.
    if (cycle == 0 && eased == 0) return set(start);
    if (cycle == 0 && eased == 1) return set(end);
    set(Mix(start, end, double(cycle) + double(eased)));
  }
  void MakeFrom() override {
    if (captured) return;
    start = end;
    end = get();
    // Keeps the Capture at the end of the delay from reading back the value that is set below.
    captured = true;
    Normalise();
    set(start);
  }
  void Normalise() {
    // Moves end next to start: 350 to 10 becomes 350 to 370. It needs both ends, so it runs after
    // they are read.
    if constexpr (std::is_same_v<T, float>)
      if (angular) end = start + WrapDegrees180(end - start);
  }
};

}  // namespace detail

using detail::TweenState;

// ---- TweenSystem -------------------------------------------------------------

TweenSystem::TweenSystem() = default;
TweenSystem::~TweenSystem() = default;

TweenHandle TweenSystem::Add(std::unique_ptr<TweenState> tween) {
  tween->id = NextTweenId();
  tween->createdFrame = Time::frameCount();
  TweenHandle handle(tween->id);
  // The map points at the heap object, whose address does not change when its unique_ptr moves
  // between the vectors.
  byId_.emplace(tween->id, tween.get());
  (busy_ > 0 ? pending_ : tweens_).push_back(std::move(tween));
  return handle;
}

TweenState* TweenSystem::Find(uint64_t id) const {
  auto it = byId_.find(id);
  // A killed tween is hidden at once, even when Sweep has yet to free it.
  return it == byId_.end() || it->second->killed ? nullptr : it->second;
}

void TweenSystem::OnUpdate() {
  const TimeState& time = Time::State();
  const double scaled = time.deltaTime;
  const double unscaled = time.unscaledDeltaTime;
  ++busy_;
  // By index over the size at the start: new tweens wait in pending_.
  for (size_t i = 0, n = tweens_.size(); i < n; ++i) {
    TweenState& t = *tweens_[i];
    if (t.killed) continue;
    // Checked before the pause, so a paused tween whose target has died is cleaned up as well.
    if (!t.target.Alive()) {
      t.killed = true;
      continue;
    }
    // A tween added this frame first moves on the next one, so time from before it existed is not
    // charged to it.
    if (t.paused || t.createdFrame == time.frameCount) continue;
    double dt = t.ignoreTimeScale ? unscaled : scaled;
    if (dt > 0) Advance(t, dt);
  }
  --busy_;
  Sweep();
}

void TweenSystem::Advance(TweenState& t, double dt) {
  if (!t.started) {
    t.delayElapsed += dt;
    if (t.delayElapsed + kTimeSlack < t.delay) return;
    // Time past the delay is carried over: a 0.5 s delay passed at 0.52 s starts the tween 0.02 s
    // in. The slack can also start it a touch early, and max turns that negative rest into 0.
    dt = std::max(0.0, t.delayElapsed - double(t.delay));
    t.started = true;
    t.Capture();
  }
  t.elapsed += dt;
  int64_t loop = t.CurrentLoop();
  // A long step may jump several loops at once; the final value still comes out right because
  // Finish is given the last loop, not the computed one. A finite tween of zero length ends on its
  // first step.
  if (t.loops > 0 && (t.duration <= 0 || loop >= t.loops)) {
    Finish(t, t.loops - 1);
    return;
  }
  if (t.duration <= 0) {
    t.ApplyEnd(0);  // looping forever with no length: sit on the end
  } else {
    // Thanks to the slack, loop can run ahead of elapsed: 0.9999999 s of 1 s gives loop 1 and a
    // fraction just below 0, which the clamp lifts to 0.
    double frac = t.elapsed * t.invDuration - double(loop);
    t.ApplyAt(loop, float(std::clamp(frac, 0.0, 1.0)));
  }
  if (t.killed || !t.onUpdate) return;
  // Moved out while it runs, so the callback may replace it safely.
  auto fn = std::move(t.onUpdate);
  fn();
  if (!t.onUpdate) t.onUpdate = std::move(fn);
}

// Runs in a fixed order: last value, onUpdate, then action and onComplete. A kill from the setter
// or onUpdate cancels the rest. Both callers hold busy_ above zero, so t stays allocated even if a
// callback kills it.
void TweenSystem::Finish(TweenState& t, int64_t lastLoop) {
  t.ApplyEnd(lastLoop);
  if (t.killed) return;
  if (t.onUpdate) {
    auto fn = std::move(t.onUpdate);
    fn();
    if (!t.onUpdate) t.onUpdate = std::move(fn);
    if (t.killed) return;
  }
  // Dead before the callbacks, so they cannot complete or re-arm it again.
  t.killed = true;
  // These run in place, unlike onUpdate: with killed set, Find returns null, so a callback cannot
  // use a handle to replace the function that is running.
  if (t.action) t.action();
  if (t.onComplete) t.onComplete();
}

// With complete, jumps to the end and fires the callbacks, unless the target is dead, in which
// case the tween is dropped silently.
void TweenSystem::KillOne(TweenState& t, bool complete) {
  if (t.killed) return;
  if (complete && t.target.Alive()) {
    ++busy_;
    // Completion may come before the delay is over. The final value can depend on the start, as it
    // does for incremental and angular tweens, so the start is read first.
    t.Capture();
    // An endless tween completes the loop it is in: 2.5 s into 1 s loops, that is loop 2.
    Finish(t, t.loops > 0 ? t.loops - 1 : t.CurrentLoop());
    --busy_;
  }
  t.killed = true;
  // May free t, so nothing after this may touch it.
  Sweep();
}

// Runs no completion callbacks. Called from inside a callback it only sets flags; the pass under
// way skips the flagged tweens and sweeps when it ends.
void TweenSystem::KillAll() {
  for (auto& t : tweens_) t->killed = true;
  for (auto& t : pending_) t->killed = true;
  Sweep();
}

int TweenSystem::KillMatching(const std::function<bool(const TweenState&)>& match, bool complete) {
  int count = 0;
  // Each KillOne ends in Sweep, which would shift the vectors under the loops below; the raised
  // count holds it off until they are done.
  ++busy_;
  // Sizes taken first: tweens started by completion callbacks are spared.
  const size_t nTweens = tweens_.size(), nPending = pending_.size();
  auto visit = [&](TweenState& t) {
    if (t.killed || !match(t)) return;
    ++count;
    KillOne(t, complete);
  };
  for (size_t i = 0; i < nTweens; ++i) visit(*tweens_[i]);
  for (size_t i = 0; i < nPending; ++i) visit(*pending_[i]);
  --busy_;
  Sweep();
  return count;
}

int TweenSystem::ActiveCount() const {
  int count = 0;
  for (auto& t : tweens_) count += !t->killed && t->target.Alive();
  for (auto& t : pending_) count += !t->killed && t->target.Alive();
  return count;
}

void TweenSystem::Sweep() {
  if (busy_ > 0) return;
  std::erase_if(tweens_, [this](const std::unique_ptr<TweenState>& t) {
    if (!t->killed) return false;
    byId_.erase(t->id);
    return true;
  });
  if (pending_.empty()) return;
  for (auto& t : pending_) {
    if (t->killed)
      byId_.erase(t->id);
    else
      tweens_.push_back(std::move(t));
  }
  pending_.clear();
}

// ---- TweenHandle -------------------------------------------------------------

TweenState* TweenHandle::Resolve() const {
  if (id_ == 0) return nullptr;
  World* world = World::Current();
  TweenSystem* system = world ? world->FindSystem<TweenSystem>() : nullptr;
  return system ? system->Find(id_) : nullptr;
}

TweenHandle TweenHandle::Ease(qv::Ease ease) const {
  if (TweenState* t = Resolve()) t->SetEase(ease);
  return *this;
}

TweenHandle TweenHandle::Loops(int loops, LoopType type) const {
  if (TweenState* t = Resolve()) {
    // 0 becomes 1, and any negative count becomes -1, endless.
    t->loops = loops < 0 ? -1 : std::max(loops, 1);
    t->loopType = type;
  }
  return *this;
}

TweenHandle TweenHandle::Delay(float seconds) const {
  if (TweenState* t = Resolve(); t && !t->started) t->delay = std::max(seconds, 0.0f);
  return *this;
}

TweenHandle TweenHandle::OnComplete(std::function<void()> callback) const {
  if (TweenState* t = Resolve()) t->onComplete = std::move(callback);
  return *this;
}

TweenHandle TweenHandle::OnUpdate(std::function<void()> callback) const {
  if (TweenState* t = Resolve()) t->onUpdate = std::move(callback);
  return *this;
}

TweenHandle TweenHandle::IgnoreTimeScale(bool ignore) const {
  if (TweenState* t = Resolve()) t->ignoreTimeScale = ignore;
  return *this;
}

TweenHandle TweenHandle::SetTarget(GameObject* target) const {
  if (TweenState* t = Resolve()) {
    t->target = {};
    t->target.object = target;
    t->target.bound = target != nullptr;
  }
  return *this;
}

TweenHandle TweenHandle::SetTarget(Component* target) const {
  // A Transform stands for its whole object. Tween::Kill maps it the same way, so binding and
  // killing by transform agree.
  if (!target || dynamic_cast<Transform*>(target))
    return SetTarget(target ? target->gameObject() : nullptr);
  if (TweenState* t = Resolve()) {
    t->target = {};
    t->target.object = target->gameObject();
    t->target.component = target;
    t->target.bound = true;
    t->target.isComponent = true;
  }
  return *this;
}

TweenHandle TweenHandle::From() const {
  // Works only until the delay ends. The given value is written immediately, so it already shows
  // while a delay is running.
  if (TweenState* t = Resolve(); t && !t->started && t->target.Alive()) t->MakeFrom();
  return *this;
}

void TweenHandle::Kill(bool complete) const {
  if (TweenState* t = Resolve()) World::Current()->GetSystem<TweenSystem>().KillOne(*t, complete);
}

TweenHandle TweenHandle::Pause() const {
  if (TweenState* t = Resolve()) t->paused = true;
  return *this;
}

TweenHandle TweenHandle::Play() const {
  if (TweenState* t = Resolve()) t->paused = false;
  return *this;
}

bool TweenHandle::IsActive() const {
  TweenState* t = Resolve();
  return t && t->target.Alive();
}

bool TweenHandle::IsPlaying() const {
  TweenState* t = Resolve();
  return t && !t->paused && t->target.Alive();
}

// ---- Tween -------------------------------------------------------------------

namespace {

TweenSystem* CurrentSystem(const char* what) {
  World* world = World::Current();
  if (!world) {
    QV_LOG_ERROR(what << ": no running world");
    return nullptr;
  }
  return &world->GetSystem<TweenSystem>();
}

}  // namespace

// The wait is the tween's duration, so Delay adds to it. The action fires from Finish, once, after
// all loops: 0.5 s with 3 loops makes the call at 1.5 s.
TweenHandle Tween::DelayedCall(float delaySeconds, std::function<void()> callback) {
  TweenSystem* system = CurrentSystem("Tween::DelayedCall");
  if (!system) return {};
  auto t = std::make_unique<TweenState>();
  t->SetDuration(delaySeconds);
  t->SetEase(qv::Ease::Linear);
  t->action = std::move(callback);
  return system->Add(std::move(t));
}

template <class T>
TweenHandle Tween::MakeValue(std::function<T()> getter, std::function<void(T)> setter, T end,
                             float duration) {
  TweenSystem* system = CurrentSystem("Tween::To");
  if (!system) return {};
  if (!getter || !setter) {
    QV_LOG_ERROR("Tween::To: empty getter or setter");
    return {};
  }
  auto t = std::make_unique<detail::ValueTween<T>>();
  t->get = std::move(getter);
  t->set = std::move(setter);
  t->end = end;
  t->SetDuration(duration);
  return system->Add(std::move(t));
}

template TweenHandle Tween::MakeValue<float>(std::function<float()>, std::function<void(float)>,
                                             float, float);
template TweenHandle Tween::MakeValue<int>(std::function<int()>, std::function<void(int)>, int,
                                           float);
template TweenHandle Tween::MakeValue<glm::vec2>(std::function<glm::vec2()>,
                                                 std::function<void(glm::vec2)>, glm::vec2, float);
template TweenHandle Tween::MakeValue<glm::vec3>(std::function<glm::vec3()>,
                                                 std::function<void(glm::vec3)>, glm::vec3, float);
template TweenHandle Tween::MakeValue<glm::vec4>(std::function<glm::vec4()>,
                                                 std::function<void(glm::vec4)>, glm::vec4, float);
template TweenHandle Tween::MakeValue<qv::Color>(std::function<qv::Color()>,
                                                 std::function<void(qv::Color)>, qv::Color, float);

TweenHandle Tween::Color(std::function<qv::Color()> getter, std::function<void(qv::Color)> setter,
                         qv::Color endValue, float duration) {
  return MakeValue<qv::Color>(std::move(getter), std::move(setter), endValue, duration);
}

namespace {

// The setter re-checks its transform through a handle; the target check
// already keeps it from running on a destroyed object.
TweenHandle TransformTween(Transform* transform, const char* what, auto makeTween) {
  if (!transform) {
    QV_LOG_ERROR(what << ": null transform");
    return {};
  }
  return makeTween(Handle<Transform>(transform)).SetTarget(transform->gameObject());
}

}  // namespace

TweenHandle Tween::Move(Transform* transform, glm::vec3 endPosition, float duration) {
  return TransformTween(transform, "Tween::Move", [&](Handle<Transform> h) {
    return To([h] { return h->position(); },
              [h](const glm::vec3& p) {
                if (Transform* t = h.Get()) t->SetPosition(p);
              },
              endPosition, duration);
  });
}

TweenHandle Tween::MoveX(Transform* transform, float endX, float duration) {
  return TransformTween(transform, "Tween::MoveX", [&](Handle<Transform> h) {
    return To([h] { return h->position().x; },
              [h](float x) {
                // The tween owns x alone; y and z are read afresh on each write, so a MoveY on the
                // same transform can run alongside.
                if (Transform* t = h.Get()) t->SetPosition({x, t->position().y, t->position().z});
              },
              endX, duration);
  });
}

TweenHandle Tween::MoveY(Transform* transform, float endY, float duration) {
  return TransformTween(transform, "Tween::MoveY", [&](Handle<Transform> h) {
    return To([h] { return h->position().y; },
              [h](float y) {
                if (Transform* t = h.Get()) t->SetPosition({t->position().x, y, t->position().z});
              },
              endY, duration);
  });
}

TweenHandle Tween::LocalMove(Transform* transform, glm::vec3 endPosition, float duration) {
  return TransformTween(transform, "Tween::LocalMove", [&](Handle<Transform> h) {
    return To([h] { return h->localPosition(); },
              [h](const glm::vec3& p) {
                if (Transform* t = h.Get()) t->SetLocalPosition(p);
              },
              endPosition, duration);
  });
}

TweenHandle Tween::LocalMoveX(Transform* transform, float endX, float duration) {
  return TransformTween(transform, "Tween::LocalMoveX", [&](Handle<Transform> h) {
    return To([h] { return h->localPosition().x; },
              [h](float x) {
                if (Transform* t = h.Get()) {
                  glm::vec3 p = t->localPosition();
                  t->SetLocalPosition({x, p.y, p.z});
                }
              },
              endX, duration);
  });
}

TweenHandle Tween::LocalMoveY(Transform* transform, float endY, float duration) {
  return TransformTween(transform, "Tween::LocalMoveY", [&](Handle<Transform> h) {
    return To([h] { return h->localPosition().y; },
              [h](float y) {
                if (Transform* t = h.Get()) {
                  glm::vec3 p = t->localPosition();
                  t->SetLocalPosition({p.x, y, p.z});
                }
              },
              endY, duration);
  });
}

TweenHandle Tween::Scale(Transform* transform, glm::vec3 endScale, float duration) {
  return TransformTween(transform, "Tween::Scale", [&](Handle<Transform> h) {
    return To([h] { return h->localScale(); },
              [h](const glm::vec3& s) {
                if (Transform* t = h.Get()) t->SetLocalScale(s);
              },
              endScale, duration);
  });
}

TweenHandle Tween::Scale(Transform* transform, float endScale, float duration) {
  return Scale(transform, glm::vec3(endScale), duration);
}

TweenHandle Tween::RotateZ(Transform* transform, float endZ, float duration, bool local) {
  if (!transform) {
    QV_LOG_ERROR("Tween::Rotate: null transform");
    return {};
  }
  Handle<Transform> h(transform);
  TweenHandle handle =
      To([h, local] { return local ? h->localEulerAngles().z : h->eulerAngles().z; },
         [h, local](float z) {
           Transform* t = h.Get();
           if (!t) return;
           glm::vec3 e = local ? t->localEulerAngles() : t->eulerAngles();
           // z may lie outside [0, 360): the 370 reached by the short way round gives the same
           // rotation as 10.
           e.z = z;
           local ? t->SetLocalEulerAngles(e) : t->SetEulerAngles(e);
         },
         endZ, duration);
  // Must be set before the start value is read, as that is when the short way is chosen. The cast
  // holds because the getter and end value are floats. If no tween was made, Resolve gives null
  // and SetTarget below does nothing.
  if (TweenState* t = handle.Resolve()) static_cast<detail::ValueTween<float>*>(t)->angular = true;
  return handle.SetTarget(transform->gameObject());
}

TweenHandle Tween::Rotate(Transform* transform, float endEulerZ, float duration) {
  return RotateZ(transform, endEulerZ, duration, false);
}

TweenHandle Tween::LocalRotate(Transform* transform, float endEulerZ, float duration) {
  return RotateZ(transform, endEulerZ, duration, true);
}

void Tween::KillAll() {
  World* world = World::Current();
  if (TweenSystem* system = world ? world->FindSystem<TweenSystem>() : nullptr) system->KillAll();
}

int Tween::Kill(GameObject* target, bool complete) {
  World* world = World::Current();
  TweenSystem* system = world ? world->FindSystem<TweenSystem>() : nullptr;
  if (!system || !target) return 0;
  // Also matches tweens bound to the object's components, since SetTarget records the object for
  // those too.
  return system->KillMatching(
      [target](const TweenState& t) { return t.target.bound && t.target.object == target; },
      complete);
}

int Tween::Kill(Component* target, bool complete) {
  if (!target) return 0;
  if (dynamic_cast<Transform*>(target)) return Kill(target->gameObject(), complete);
  World* world = World::Current();
  TweenSystem* system = world ? world->FindSystem<TweenSystem>() : nullptr;
  if (!system) return 0;
  // Narrower than killing by object: tweens bound to other components, or to the object itself,
  // are left alone.
  return system->KillMatching(
      [target](const TweenState& t) {
        return t.target.isComponent && t.target.component == target;
      },
      complete);
}

int Tween::ActiveCount() {
  World* world = World::Current();
  TweenSystem* system = world ? world->FindSystem<TweenSystem>() : nullptr;
  return system ? system->ActiveCount() : 0;
}

}  // namespace qv
