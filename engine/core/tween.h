#pragma once
// Tweens: values driven toward an end value over time, and delayed calls.
//
//   Tween::Move(transform, {3, 0, 0}, 0.5f).Ease(Ease::OutBounce).OnComplete([] { ... });
//   Tween::To([&] { return count; }, [&](int v) { Show(v); }, 0, 30).Ease(Ease::Linear);
//   Tween::DelayedCall(2, [] { ... }).IgnoreTimeScale();
//
// The tweens of a world live in its TweenSystem and advance in its OnUpdate
// (after Update and routines, before animators and LateUpdate).
//
// Timing. A tween's clock starts the frame after it was created and advances
// by Time::deltaTime() per frame (unscaledDeltaTime with IgnoreTimeScale), so
// it stops while the time scale is 0. The delay counts first; the start value
// is read from the getter when the delay is over (From() sets both ends at
// once instead). Each loop lasts `duration`; when the last loop is over the
// value lands exactly on its end (the start for an even number of Yoyo loops),
// OnUpdate fires, then OnComplete, once. A frame that passes several loops
// lands where the time says; a frame with no time for it (a pause) does
// nothing. Delayed calls are tweens without a value: the callback runs once
// their delay has passed.
//
// Targets. A tween bound to an object (SetTarget; the Transform shorthands
// bind to the transform's object) dies with it, silently: from the frame the
// object is marked for destruction its setter is never called again. A
// tween bound to a component dies when the component is removed.
//
// Int tweens round the eased value start + (end − start)·ease(t) half away
// from zero: a 0→3 linear Yoyo visits 0,1,2,3,2,1,0, each visit to 1, 2 or 3
// (the turn) a third of a loop long and 0 a sixth at either end; a 30→0
// linear countdown shows 30 for its first half second.
// (Within 1e-4 below a half counts as the half, so float error in the eased
// time cannot move a step by a frame.)
//
// The default ease is OutQuad, as in the usual tween libraries.
//
// Callbacks (setters, OnUpdate, OnComplete, delayed calls) may create and
// kill tweens, their own included: new tweens join after the current pass
// and first advance on the next frame.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/color.h"
#include "engine/core/ease.h"
#include "engine/core/world.h"

namespace qv {

class Component;
class GameObject;
class Transform;

enum class LoopType : uint8_t {
  Restart,      ///< every loop runs start → end
  Yoyo,         ///< odd loops run end → start (the same curve played backwards)
  Incremental,  ///< each loop goes on from where the last ended, by end − start
};

/// Value types a tween can drive.
template <class T>
concept Tweenable = std::same_as<T, float> || std::same_as<T, int> || std::same_as<T, glm::vec2> ||
    std::same_as<T, glm::vec3> || std::same_as<T, glm::vec4> || std::same_as<T, Color>;

namespace detail {
struct TweenState;
template <class Getter>
using TweenValueOf = std::remove_cvref_t<std::invoke_result_t<Getter&>>;
}  // namespace detail

/// Weak, copyable reference to one tween or delayed call. Once the tween has
/// ended (completed, killed, or its target destroyed) every setter is a no-op
/// and IsActive() is false, so keeping one in a field is always safe. It
/// resolves in the current world.
class TweenHandle {
 public:
  TweenHandle() = default;

  /// The curve of every loop (default OutQuad).
  TweenHandle Ease(qv::Ease ease) const;
  /// `loops` runs in all (−1 = forever; 0 counts as 1).
  TweenHandle Loops(int loops, LoopType type = LoopType::Restart) const;
  /// Seconds to wait before the first loop; only before the tween has started.
  TweenHandle Delay(float seconds) const;
  /// Replaces the completion callback (runs once, after the last loop).
  TweenHandle OnComplete(std::function<void()> callback) const;
  /// Replaces the callback run after each frame's value is applied.
  TweenHandle OnUpdate(std::function<void()> callback) const;
  /// Runs on unscaled time, so it keeps going while the time scale is 0.
  TweenHandle IgnoreTimeScale(bool ignore = true) const;
  /// Binds the tween to an object: it dies with it, silently, and its setter
  /// is never called after that — from the moment a GameObject is marked for
  /// destruction; for a component, once it is removed at the end of the frame
  /// it was destroyed in. A Transform stands for its GameObject. Null unbinds.
  TweenHandle SetTarget(GameObject* target) const;
  TweenHandle SetTarget(Component* target) const;
  /// Value tweens: swaps the ends, going from the given end value to the
  /// current one, and sets the from value at once. Call before the tween starts.
  TweenHandle From() const;
  /// Stops the tween. With `complete` it first jumps to its end (the end of
  /// the current loop when looping forever) and fires OnComplete.
  void Kill(bool complete = false) const;
  TweenHandle Pause() const;
  TweenHandle Play() const;

  /// Not yet completed, killed, or orphaned by its target.
  bool IsActive() const;
  /// Active and not paused.
  bool IsPlaying() const;

  friend bool operator==(const TweenHandle&, const TweenHandle&) = default;

 private:
  friend class Tween;
  friend class TweenSystem;
  explicit TweenHandle(uint64_t id) : id_(id) {}
  detail::TweenState* Resolve() const;

  uint64_t id_ = 0;
};

/// Creates and controls tweens in the current world.
class Tween {
 public:
  /// Runs `callback` after `delaySeconds` (scaled time unless IgnoreTimeScale).
  static TweenHandle DelayedCall(float delaySeconds, std::function<void()> callback);

  /// Tweens the value read by `getter` to `endValue`, writing through `setter`.
  /// The value type (float, int, glm::vec2/3/4, Color) is the getter's return type.
  template <class Getter, class Setter>
  static TweenHandle To(Getter getter, Setter setter, detail::TweenValueOf<Getter> endValue,
                        float duration) {
    using T = detail::TweenValueOf<Getter>;
    static_assert(Tweenable<T>, "tweens drive float, int, glm::vec2/3/4 or Color values");
    return MakeValue<T>(std::move(getter), std::move(setter), endValue, duration);
  }

  /// A colour tween (same as To with Color values).
  static TweenHandle Color(std::function<qv::Color()> getter, std::function<void(qv::Color)> setter,
                           qv::Color endValue, float duration);

  // Transform shorthands; each is bound to the transform's object.
  /// World position.
  static TweenHandle Move(Transform* transform, glm::vec3 endPosition, float duration);
  static TweenHandle MoveX(Transform* transform, float endX, float duration);
  static TweenHandle MoveY(Transform* transform, float endY, float duration);
  static TweenHandle LocalMove(Transform* transform, glm::vec3 endPosition, float duration);
  static TweenHandle LocalMoveX(Transform* transform, float endX, float duration);
  static TweenHandle LocalMoveY(Transform* transform, float endY, float duration);
  /// Local scale.
  static TweenHandle Scale(Transform* transform, glm::vec3 endScale, float duration);
  static TweenHandle Scale(Transform* transform, float endScale, float duration);
  /// World Euler Z in degrees, the short way round (at most 180°); X and Y stay.
  static TweenHandle Rotate(Transform* transform, float endEulerZ, float duration);
  static TweenHandle LocalRotate(Transform* transform, float endEulerZ, float duration);

  /// Kills every tween and delayed call of the current world, without callbacks.
  static void KillAll();
  /// Kills the tweens bound to `target` (with `complete`, as TweenHandle::Kill);
  /// for a GameObject, or its Transform, also those bound to its components.
  /// Returns how many.
  static int Kill(GameObject* target, bool complete = false);
  static int Kill(Component* target, bool complete = false);
  /// Tweens and delayed calls still active in the current world.
  static int ActiveCount();

 private:
  template <class T>
  static TweenHandle MakeValue(std::function<T()> getter, std::function<void(T)> setter, T end,
                               float duration);
  static TweenHandle RotateZ(Transform* transform, float endZ, float duration, bool local);
};

/// Holds and advances the tweens of one world; reach it through Tween.
class TweenSystem final : public System {
 public:
  TweenSystem();
  ~TweenSystem() override;
  void OnUpdate() override;

 private:
  friend class Tween;
  friend class TweenHandle;

  TweenHandle Add(std::unique_ptr<detail::TweenState> tween);
  detail::TweenState* Find(uint64_t id) const;
  void Advance(detail::TweenState& t, double dt);
  void Finish(detail::TweenState& t, int64_t lastLoop);
  void KillOne(detail::TweenState& t, bool complete);
  void KillAll();
  int KillMatching(const std::function<bool(const detail::TweenState&)>& match, bool complete);
  int ActiveCount() const;
  /// Drops dead tweens and admits new ones; only outside callbacks.
  void Sweep();

  std::vector<std::unique_ptr<detail::TweenState>> tweens_;
  std::vector<std::unique_ptr<detail::TweenState>> pending_;  // created while busy
  std::unordered_map<uint64_t, detail::TweenState*> byId_;
  int busy_ = 0;  // > 0 while iterating tweens_ or running callbacks
};

}  // namespace qv
