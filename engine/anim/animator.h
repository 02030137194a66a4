#pragma once
// Animator: plays an AnimatorController's states on its object and descendants.
//
// Animators advance once per frame in the animation phase, after Update and
// routines and before LateUpdate: a pose written in Update is overwritten by the
// playing state, one written in LateUpdate wins. Time is Time::deltaTime (stops
// while paused) unless `unscaledTime`. Only the properties the playing clip
// animates are written. A disabled animator, or one on an inactive object, keeps
// its state and parameters and writes nothing.
//
// Triggers stay set until a transition tests and consumes them or ResetTrigger.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/anim/clip_binding.h"
#include "engine/core/component.h"

namespace qv {

class Animator : public Component {
  QV_COMPONENT(Animator)

 public:
  /// The state machine; assigning another one restarts in its default state.
  std::shared_ptr<AnimatorController> controller;
  /// Multiplies every state's playback speed and crossfade.
  float speed = 1;
  /// Advance by unscaled time, so the animator keeps playing while the game is paused.
  bool unscaledTime = false;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

  // Parameters. An unknown name, or one of another type, is logged once and ignored.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetTrigger(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;

  /// Jumps to the state at once at `normalizedTime` (a fraction of its length),
  /// cancelling any crossfade; the pose follows in the next animation phase.
  void Play(std::string_view stateName, float normalizedTime = 0);
  /// Crossfades into the state over `duration` seconds.
  void CrossFade(std::string_view stateName, float duration);

  /// Name of the playing state (the destination during a crossfade); empty without a controller.
  const std::string& GetCurrentStateName() const;
  bool IsInState(std::string_view stateName) const;
  /// Time in the current state as a fraction of its length; 1.5 is half-way through a second loop.
  float normalizedTime() const;
  bool IsInTransition() const { return fadeDuration_ > 0; }

  /// Re-resolves the playing clip's object paths (after the hierarchy changed).
  void Rebind();

  /// Advances by `deltaTime` seconds, takes at most one transition and writes the pose.
  /// The engine calls it every frame; call it yourself only for a manual step.
  void Evaluate(float deltaTime);

 private:
  struct Playing {
    int state = -1;
    float time = 0;  ///< seconds into the state, in clip time (loops not wrapped)
    ClipBinding binding;
    std::shared_ptr<AnimationClip> clip;  // keeps the binding's curves alive
  };

  bool EnsureStarted();
  const AnimatorController* Running() const;
  void Enter(int state, float normalizedTime, float fadeDuration);
  void EnterByName(std::string_view stateName, float normalizedTime, float fadeDuration);
  bool ConditionsHold(const AnimatorTransition& t) const;
  bool CanFire(const AnimatorTransition& t, float prevNormalized, float normalized) const;
  void Consume(const AnimatorTransition& t);
  float ClipTime(const Playing& p) const;
  float NormalizedOf(const Playing& p) const;
  float* Param(std::string_view name, AnimatorParameterType type);
  const float* Param(std::string_view name, AnimatorParameterType type) const;
  void ReportOnce(const std::string& what, const std::string& message) const;
  void WritePose();

  std::shared_ptr<AnimatorController> started_;  // the controller the state below belongs to
  std::vector<float> params_;
  Playing current_;
  Playing previous_;  // crossfade source
  float fadeElapsed_ = 0;
  float fadeDuration_ = 0;  // > 0 while crossfading
  bool fresh_ = false;      // entered since the last transition check
  Pose from_, to_, blended_;
  mutable std::unordered_set<std::string> reported_;
};

}  // namespace qv
