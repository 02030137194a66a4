#pragma once
// AnimatorController: the state machine an Animator runs.
//
// Data file "<name>.controller.json" (resource type AnimatorController):
//
//   { "parameters": [ "aim", {"name": "grounded", "type": "bool", "default": true} ],
//     "defaultState": "Idle",
//     "states": [ {"name": "Idle", "clip": "Animation/HeroIdle"},
//                 {"name": "Shoot", "clip": "Animation/HeroShoot", "speed": 1.5, "loop": false} ],
//     "transitions": [
//       {"from": "Idle", "to": "Aiming", "conditions": ["aim"]},
//       {"from": "Any State", "to": "Hurt", "conditions": [{"param": "hurt"}],
//        "canTransitionToSelf": false},
//       {"from": "Shoot", "to": "Idle", "hasExitTime": true, "exitTime": 1, "duration": 0.1},
//       {"from": "Run", "to": "Idle", "conditions": [{"param": "speed", "mode": "less", "value":
//       0.1}]} ] }
//
// A parameter written as a bare string is a trigger; types are trigger, bool,
// float and int. Condition modes: "if" (trigger set / bool true, the default),
// "ifNot", "greater", "less", "equals", "notEqual". Any State transitions are
// tried before the current state's, each list in file order; the first whose
// conditions hold fires and consumes the triggers it tested. "exitTime" is a
// fraction of the state's length (default 1); "duration" is a crossfade in seconds.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/animation_clip.h"
#include "engine/core/asset.h"

namespace qv {

enum class AnimatorParameterType { Trigger, Bool, Float, Int };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Trigger;
  float defaultValue = 0;  ///< bools and triggers as 0 or 1
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  int parameter = 0;  ///< index into the controller's parameters
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct AnimatorState {
  std::string name;
  std::string clipPath;  ///< resource path; empty for a state without motion
  std::shared_ptr<AnimationClip> clip;
  float speed = 1;
  std::optional<bool> loop;  ///< overrides the clip's loop flag when set

  bool Loops() const { return loop ? *loop : (clip && clip->loop); }
  /// Seconds of one pass; a state without a clip (or an empty one) lasts 1 s.
  float Length() const { return clip && clip->length > 0 ? clip->length : 1.0f; }
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;               ///< normalized time of the source state
  float duration = 0;               ///< crossfade seconds; 0 switches at once
  bool canTransitionToSelf = true;  ///< Any State transitions only
};

class AnimatorController : public Asset {
 public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  int defaultState = 0;

  /// Index of the state or parameter of that name, -1 when there is none.
  int FindState(std::string_view name) const;
  int FindParameter(std::string_view name) const;

  /// Builds a controller from its data file; clips are not loaded yet (LoadClips).
  /// Null with `error` set when malformed; questionable transitions are dropped with a warning.
  static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& j, std::string& error);
  /// Loads every state's clip through Resources; a missing one is logged and the state
  /// plays without motion. Main thread (the resource loader does it on completion).
  void LoadClips();

 private:
  static std::shared_ptr<AnimatorController> Parse(const nlohmann::json& j, std::string& error);
};

}  // namespace qv
