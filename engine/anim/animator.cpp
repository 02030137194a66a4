/*
 * Runs an animator controller's state machine and writes the resulting pose once per animation
 * pass. A per-world system holds the enabled animators and calls Evaluate, which advances time,
 * picks at most one transition and samples the current state, blended with the previous one during
 * a crossfade. Starting is lazy: EnsureStarted adopts the assigned controller on the first
 * evaluation, parameter write or play request, and restarts when the controller changes.
 * Parameters live as floats in an array parallel to the controller's list, whatever their declared
 * type. Const readers cannot start anything, so before that point they answer from the
 * controller's defaults.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace qv {
namespace {

// Steps every enabled animator of a world in the animation phase.
class AnimatorSystem : public System {
 public:
  void Add(Animator* a) { animators_.push_back(a); }
  void Remove(Animator* a) {
    auto it = std::find(animators_.begin(), animators_.end(), a);
    if (it == animators_.end()) return;
    // Erasing in the middle of the pass would shift later animators down one place, so one would
    // be skipped and the loop's fixed count would run past the end.
    if (iterating_)
      *it = nullptr;  // compacted after the pass
    else
      animators_.erase(it);
  }
  void OnAnimate() override {
    iterating_ = true;
    // Indexed: an animator enabled during the pass is appended and waits for the next frame.
    for (size_t i = 0, n = animators_.size(); i < n; ++i) {
      Animator* a = animators_[i].Get();
      if (!a || !a->isActiveAndEnabled()) continue;
      a->Evaluate(a->unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    }
    iterating_ = false;
    std::erase_if(animators_, [](const Handle<Animator>& h) { return !h; });
  }

 private:
  std::vector<Handle<Animator>> animators_;
  bool iterating_ = false;
};

// GetCurrentStateName returns a reference, so the empty answer needs an object that outlives the
// call.
const std::string kNoState;

const char* TypeLabel(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Trigger: return "trigger";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
  }
  return "?";
}

}  // namespace

QV_REGISTER_COMPONENT(Animator)

void Animator::Reflect(Reflector& r) {
  r.Field("controller", controller);
  r.Field("speed", speed);
  r.Field("unscaledTime", unscaledTime);
}

// Joins the animation pass without starting the controller or touching the playing state, so
// re-enabling resumes where it stopped.
void Animator::OnEnable() {
  if (World* w = world()) w->GetSystem<AnimatorSystem>().Add(this);
}

void Animator::OnDisable() {
  if (World* w = world())
    if (auto* s = w->FindSystem<AnimatorSystem>()) s->Remove(this);
}

// `what` is the key for suppressing repeats, not the text. Parameter access and state entry share
// "nocontroller", so whichever comes first is the one logged.
void Animator::ReportOnce(const std::string& what, const std::string& message) const {
  if (reported_.insert(what).second)
    QV_LOG_WARN("Animator on '" << (gameObject() ? gameObject()->name : std::string("?"))
                                << "': " << message);
}

// Null when nothing has started, and also between assigning another controller and the next
// EnsureStarted, when params_ and current_ still belong to the old one.
const AnimatorController* Animator::Running() const {
  return started_ && started_ == controller ? started_.get() : nullptr;
}

bool Animator::EnsureStarted() {
  // Compares pointers, so assigning the same controller again does not restart it. Assigning null
  // clears the state and parameters.
  if (controller != started_) {
    started_ = controller;
    current_ = {};
    previous_ = {};
    fadeDuration_ = fadeElapsed_ = 0;
    params_.clear();
    if (started_) {
      for (const auto& p : started_->parameters) params_.push_back(p.defaultValue);
      // Enter reads started_, which must be set by now. A controller without states leaves the
      // state at -1, and the function returns false.
      if (!started_->states.empty()) Enter(started_->defaultState, 0, 0);
    }
  }
  return current_.state >= 0;
}

void Animator::Enter(int state, float normalizedTime, float fadeDuration) {
  const AnimatorState& s = started_->states[size_t(state)];
  // The outgoing state moves over with its time and binding so it can keep playing under the fade.
  // Entering during a fade drops the older source and fades from the state that was being entered.
  if (fadeDuration > 0 && current_.state >= 0) {
    previous_ = std::move(current_);
    fadeElapsed_ = 0;
    fadeDuration_ = fadeDuration;
  } else {
    previous_ = {};
    fadeDuration_ = fadeElapsed_ = 0;
  }
  current_ = {};
  current_.state = state;
  // For a state 2 seconds long, 0.5 starts at 1 second.
  current_.time = normalizedTime * s.Length();
  current_.clip = s.clip;
  if (s.clip) current_.binding = ClipBinding(gameObject(), *s.clip);
  fresh_ = true;
}

// Replaces the bindings only; playback times and any crossfade carry on.
void Animator::Rebind() {
  if (!Running()) return;
  if (current_.clip) current_.binding = ClipBinding(gameObject(), *current_.clip);
  if (previous_.clip) previous_.binding = ClipBinding(gameObject(), *previous_.clip);
}

// ---- parameters -------------------------------------------------------------

const float* Animator::Param(std::string_view name, AnimatorParameterType type) const {
  const AnimatorController* ctl = controller.get();
  if (!ctl) {
    ReportOnce("nocontroller", "no controller; parameter '" + std::string(name) + "' ignored");
    return nullptr;
  }
  int i = ctl->FindParameter(name);
  if (i < 0) {
    ReportOnce("param " + std::string(name), "no parameter '" + std::string(name) + "'");
    return nullptr;
  }
  const AnimatorParameter& p = ctl->parameters[size_t(i)];
  if (p.type != type) {
    ReportOnce("type " + std::string(name), "parameter '" + p.name + "' is a " + TypeLabel(p.type) +
                                                ", not a " + TypeLabel(type));
    return nullptr;
  }
  // Not started yet: the controller's defaults are what it will start with.
  return Running() ? &params_[size_t(i)] : &p.defaultValue;
}

float* Animator::Param(std::string_view name, AnimatorParameterType type) {
  // Must come first: once started, the const overload returns a slot in params_. Without it the
  // pointer could refer to the controller's default value, and a setter would change the
  // controller itself.
  EnsureStarted();
  return const_cast<float*>(std::as_const(*this).Param(name, type));
}

void Animator::SetTrigger(std::string_view name) {
  if (float* v = Param(name, AnimatorParameterType::Trigger)) *v = 1;
}
void Animator::ResetTrigger(std::string_view name) {
  if (float* v = Param(name, AnimatorParameterType::Trigger)) *v = 0;
}
bool Animator::GetTrigger(std::string_view name) const {
  const float* v = Param(name, AnimatorParameterType::Trigger);
  return v && *v != 0;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (float* v = Param(name, AnimatorParameterType::Bool)) *v = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
  const float* v = Param(name, AnimatorParameterType::Bool);
  return v && *v != 0;
}
void Animator::SetFloat(std::string_view name, float value) {
  if (float* v = Param(name, AnimatorParameterType::Float)) *v = value;
}
float Animator::GetFloat(std::string_view name) const {
  const float* v = Param(name, AnimatorParameterType::Float);
  return v ? *v : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (float* v = Param(name, AnimatorParameterType::Int)) *v = float(value);
}
int Animator::GetInteger(std::string_view name) const {
  const float* v = Param(name, AnimatorParameterType::Int);
  // Rounds to the nearest integer instead of truncating, so a default of 2.6 reads as 3.
  return v ? int(std::lround(*v)) : 0;
}

// ---- states -----------------------------------------------------------------

void Animator::Play(std::string_view stateName, float normalizedTime) {
  EnterByName(stateName, normalizedTime, 0);
}

// A duration of zero or less makes Enter cut straight to the state, as Play does.
void Animator::CrossFade(std::string_view stateName, float duration) {
  EnterByName(stateName, 0, duration);
}

void Animator::EnterByName(std::string_view stateName, float normalizedTime, float duration) {
  // This may enter the default state first, so a crossfade requested on an animator that has not
  // started fades from the default state at time 0. The result is ignored because a controller
  // without states can still report the unknown name below.
  EnsureStarted();
  if (!started_) {
    ReportOnce("nocontroller", "no controller; cannot play '" + std::string(stateName) + "'");
    return;
  }
  int s = started_->FindState(stateName);
  if (s < 0) {
    ReportOnce("state " + std::string(stateName), "no state '" + std::string(stateName) + "'");
    return;
  }
  Enter(s, normalizedTime, duration);
}

const std::string& Animator::GetCurrentStateName() const {
  if (Running())
    return current_.state >= 0 ? started_->states[size_t(current_.state)].name : kNoState;
  // Not started yet: it will start in the default state.
  if (controller && !controller->states.empty())
    return controller->states[size_t(controller->defaultState)].name;
  return kNoState;
}

bool Animator::IsInState(std::string_view stateName) const {
  const std::string& name = GetCurrentStateName();
  // An empty name stands for no state, so asking for "" is false even when nothing is playing.
  return !name.empty() && name == stateName;
}

float Animator::NormalizedOf(const Playing& p) const {
  return p.time / started_->states[size_t(p.state)].Length();
}

float Animator::normalizedTime() const {
  return Running() && current_.state >= 0 ? NormalizedOf(current_) : 0.0f;
}

float Animator::ClipTime(const Playing& p) const {
  const AnimatorState& s = started_->states[size_t(p.state)];
  float len = s.Length();
  if (!s.Loops()) return std::clamp(p.time, 0.0f, len);
  // fmod keeps the sign of the time, which is negative after playing backwards: -0.25 in a clip of
  // length 1 becomes 0.75.
  float t = std::fmod(p.time, len);
  return t < 0 ? t + len : t;
}

// ---- transitions ------------------------------------------------------------

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (const AnimatorCondition& c : t.conditions) {
    float v = params_[size_t(c.parameter)];
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = v != 0; break;
      case AnimatorConditionMode::IfNot: ok = v == 0; break;
      case AnimatorConditionMode::Greater: ok = v > c.threshold; break;
      case AnimatorConditionMode::Less: ok = v < c.threshold; break;
      case AnimatorConditionMode::Equals: ok = v == c.threshold; break;
      case AnimatorConditionMode::NotEqual: ok = v != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

bool Animator::CanFire(const AnimatorTransition& t, float prev, float now) const {
  if (!ConditionsHold(t)) return false;
  if (!t.hasExitTime) return true;
  const float e = t.exitTime;
  // Here the exit time is a plain threshold: once passed, the transition stays eligible on later
  // steps until its conditions hold.
  if (e >= 1 || !started_->states[size_t(current_.state)].Loops()) return now >= e;
  // A looping state passes an exit time below 1 once per loop: fire only when this
  // step crossed one, so a trigger set late in a loop waits for the next loop's mark.
  if (now <= prev) return false;
  // The first mark after `prev`. With an exit time of 0.75, a step from 0.9 to 1.2 has its next
  // mark at 1.75 and does not fire; a step from 1.7 to 1.8 does. A mark exactly at `prev` belonged
  // to the step before.
  float next = prev < e ? e : e + std::floor(prev - e) + 1;
  return next <= now;
}

// Clears just the triggers this transition tested. Other triggers, and those of transitions that
// did not fire, stay set.
void Animator::Consume(const AnimatorTransition& t) {
  for (const AnimatorCondition& c : t.conditions)
    if (started_->parameters[size_t(c.parameter)].type == AnimatorParameterType::Trigger)
      params_[size_t(c.parameter)] = 0;
}

void Animator::Evaluate(float deltaTime) {
  if (!EnsureStarted()) return;
  const AnimatorController& ctl = *started_;
  float step = deltaTime * speed;
  float prev = NormalizedOf(current_);
  // Just entered: the entry instant itself counts as reached (an exit time of 0 fires).
  if (fresh_) prev = std::nextafter(prev, -INFINITY);
  current_.time += step * ctl.states[size_t(current_.state)].speed;
  if (fadeDuration_ > 0) {
    previous_.time += step * ctl.states[size_t(previous_.state)].speed;
    // Fade progress ignores the states' own speeds, and the absolute value lets a fade finish
    // while the animator runs backwards.
    fadeElapsed_ += std::fabs(step);
  }
  float now = NormalizedOf(current_);
  // Cleared before a transition is taken, because Enter sets it again for the new state.
  fresh_ = false;

  const AnimatorTransition* fire = nullptr;
  // Transitions from any state take precedence over the current state's own; within each group the
  // first in list order wins.
  for (const auto& t : ctl.transitions) {
    if (t.from != AnimatorTransition::kAnyState) continue;
    if (t.to == current_.state && !t.canTransitionToSelf) continue;
    if (CanFire(t, prev, now)) {
      fire = &t;
      break;
    }
  }
  if (!fire)
    for (const auto& t : ctl.transitions)
      if (t.from == current_.state && CanFire(t, prev, now)) {
        fire = &t;
        break;
      }
  if (fire) {
    Consume(*fire);
    // The new state starts at time 0 and the pose below already uses it. With a duration the blend
    // factor is 0 this frame and grows from the next step.
    Enter(fire->to, 0, fire->duration);
  }
  WritePose();
}

void Animator::WritePose() {
  // Ending a finished fade first keeps the blend factor below 1 and releases the source state's
  // clip and binding.
  if (fadeDuration_ > 0 && fadeElapsed_ >= fadeDuration_) {
    fadeDuration_ = fadeElapsed_ = 0;
    previous_ = {};
  }
  to_.clear();
  current_.binding.Sample(ClipTime(current_), to_);
  if (fadeDuration_ <= 0) {
    ApplyPose(to_);
    return;
  }
  from_.clear();
  blended_.clear();
  previous_.binding.Sample(ClipTime(previous_), from_);
  // A fade of 0.2 seconds that has run for 0.05 blends at 0.25.
  BlendPoses(from_, to_, fadeElapsed_ / fadeDuration_, blended_);
  ApplyPose(blended_);
}

}  // namespace qv
