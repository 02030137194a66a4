/*
 * Turns a controller's JSON document into parameters, states and transitions that refer to each
 * other by index, and gives up on the whole document at the first error. Control runs from the
 * registered loader through DecodeController and FromJson into Parse, which reads parameters,
 * states, the default state and then transitions. That order matters, because transitions are
 * resolved against lists that must already be filled. The helpers fill a fresh object from the
 * caller and explain a failure through one error string. Clips are attached in a separate step,
 * LoadClips, after decoding.
 */
#include "engine/anim/animator_controller.h"

#include <nlohmann/json.hpp>

#include "base/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace qv {
namespace {

// Reserved name: ParseState refuses it for a state, so in a transition's "from" it can only mean
// the wildcard.
constexpr std::string_view kAnyStateName = "Any State";

// Fills `out` from either the short or the object form. The failure lines use the comma operator:
// the message is assigned to `error` first, then false is returned.
bool ParseParameter(const nlohmann::json& p, AnimatorParameter& out, std::string& error) {
  if (p.is_string()) {
    out.name = p.get<std::string>();
    out.type = AnimatorParameterType::Trigger;
    return true;
  }
  if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
    return error = "a parameter is a name or {\"name\", \"type\"}", false;
  out.name = p["name"].get<std::string>();
  // An absent "type" means trigger. A "type" that is not a string makes value() throw, and
  // FromJson turns that exception into an error.
  std::string type = p.value("type", std::string("trigger"));
  if (type == "trigger")
    out.type = AnimatorParameterType::Trigger;
  else if (type == "bool")
    out.type = AnimatorParameterType::Bool;
  else if (type == "float")
    out.type = AnimatorParameterType::Float;
  else if (type == "int")
    out.type = AnimatorParameterType::Int;
  else
    return error = "parameter '" + out.name + "': unknown type '" + type + "'", false;
  // An absent "default" keeps the 0 from the struct. Bools share the float field, so true is
  // stored as 1.0 and false as 0.0.
  if (auto it = p.find("default"); it != p.end()) {
    if (it->is_boolean())
      out.defaultValue = it->get<bool>() ? 1.0f : 0.0f;
    else if (it->is_number())
      out.defaultValue = it->get<float>();
    else
      return error = "parameter '" + out.name + "': 'default' must be a bool or a number", false;
  }
  return true;
}

// Only the name is required; an absent key leaves the struct's default, so {"name": "Idle"} is a
// state without a clip at speed 1. The clip path is only stored here, not opened.
bool ParseState(const nlohmann::json& s, AnimatorState& out, std::string& error) {
  if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
    return error = "a state is {\"name\", \"clip\"}", false;
  out.name = s["name"].get<std::string>();
  if (out.name == kAnyStateName) return error = "'Any State' is not a state name", false;
  if (auto it = s.find("clip"); it != s.end()) {
    if (!it->is_string()) return error = "state '" + out.name + "': 'clip' must be a path", false;
    out.clipPath = it->get<std::string>();
  }
  if (auto it = s.find("speed"); it != s.end()) {
    if (!it->is_number())
      return error = "state '" + out.name + "': 'speed' must be a number", false;
    out.speed = it->get<float>();
  }
  // `loop` stays unset when the key is absent, which is different from false: unset defers to the
  // clip's own flag.
  if (auto it = s.find("loop"); it != s.end()) {
    if (!it->is_boolean()) return error = "state '" + out.name + "': 'loop' must be a bool", false;
    out.loop = it->get<bool>();
  }
  return true;
}

// Resolves the parameter name to an index into ctl.parameters, so every parameter must have been
// parsed before this runs. The type found there then decides which modes are allowed.
bool ParseCondition(const AnimatorController& ctl, const nlohmann::json& c, AnimatorCondition& out,
                    std::string& error) {
  std::string param;
  std::string mode = "if";
  if (c.is_string()) {
    param = c.get<std::string>();
  } else if (c.is_object() && c.contains("param") && c["param"].is_string()) {
    param = c["param"].get<std::string>();
    mode = c.value("mode", mode);
    if (auto it = c.find("value"); it != c.end()) {
      if (!it->is_number())
        return error = "condition on '" + param + "': 'value' must be a number", false;
      out.threshold = it->get<float>();
    }
  } else {
    return error = "a condition is a parameter name or {\"param\", \"mode\", \"value\"}", false;
  }
  // -1 means the name was not found; it has to be rejected before the index is used on the next
  // lines.
  out.parameter = ctl.FindParameter(param);
  if (out.parameter < 0) return error = "unknown parameter '" + param + "'", false;
  AnimatorParameterType type = ctl.parameters[size_t(out.parameter)].type;
  bool numeric = type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
  if (mode == "if")
    out.mode = AnimatorConditionMode::If;
  else if (mode == "ifNot")
    out.mode = AnimatorConditionMode::IfNot;
  else if (mode == "greater")
    out.mode = AnimatorConditionMode::Greater;
  else if (mode == "less")
    out.mode = AnimatorConditionMode::Less;
  else if (mode == "equals")
    out.mode = AnimatorConditionMode::Equals;
  else if (mode == "notEqual")
    out.mode = AnimatorConditionMode::NotEqual;
  else
    return error = "condition on '" + param + "': unknown mode '" + mode + "'", false;
  bool boolMode = out.mode == AnimatorConditionMode::If || out.mode == AnimatorConditionMode::IfNot;
  // The mode must match the parameter's kind. "if" on a float gives boolMode true and numeric
  // true, and "greater" on a bool gives false and false; equal values are the mismatches. A
  // trigger with "ifNot" passes that test, so the second clause rejects it. A condition written as
  // a bare string has mode "if" and therefore fits only bools and triggers.
  if (boolMode == numeric ||
      (type == AnimatorParameterType::Trigger && out.mode != AnimatorConditionMode::If))
    return error = "condition on '" + param + "': mode '" + mode + "' does not fit its type", false;
  return true;
}

// False (with `error`) only for malformed data; a transition that can never fire
// is reported and left out through `keep`.
bool ParseTransition(const AnimatorController& ctl, const nlohmann::json& t,
                     AnimatorTransition& out, bool& keep, std::string& error) {
  keep = true;
  if (!t.is_object() || !t.contains("from") || !t.contains("to") || !t["from"].is_string() ||
      !t["to"].is_string())
    return error = "a transition is {\"from\", \"to\", ...}", false;
  std::string from = t["from"].get<std::string>(), to = t["to"].get<std::string>();
  std::string label = from + " -> " + to;
  // The wildcard is tested by name before the lookup because kAnyState and FindState's "not found"
  // are both -1; afterwards the two could not be told apart.
  if (from == kAnyStateName) {
    out.from = AnimatorTransition::kAnyState;
  } else if ((out.from = ctl.FindState(from)) < 0) {
    return error = label + ": unknown state '" + from + "'", false;
  }
  // "Any State" is not accepted as a destination: no state can carry that name, so the lookup
  // fails here.
  if ((out.to = ctl.FindState(to)) < 0)
    return error = label + ": unknown state '" + to + "'", false;
  if (auto it = t.find("conditions"); it != t.end()) {
    if (!it->is_array()) return error = label + ": 'conditions' must be an array", false;
    for (const auto& c : *it) {
      AnimatorCondition cond;
      // The condition's message goes to a separate string so that the transition's label can be
      // put in front of it, as in "Idle -> Aiming: unknown parameter 'aim'".
      std::string inner;
      if (!ParseCondition(ctl, c, cond, inner)) return error = label + ": " + inner, false;
      out.conditions.push_back(cond);
    }
  }
  // Both lambdas treat an absent key as success and leave the struct's default in place; only a
  // value of the wrong type fails.
  auto number = [&](const char* key, float& v) {
    auto it = t.find(key);
    if (it == t.end()) return true;
    if (!it->is_number()) return error = label + ": '" + key + "' must be a number", false;
    v = it->get<float>();
    return true;
  };
  auto flag = [&](const char* key, bool& v) {
    auto it = t.find(key);
    if (it == t.end()) return true;
    if (!it->is_boolean()) return error = label + ": '" + key + "' must be true or false", false;
    v = it->get<bool>();
    return true;
  };
  // The || chain stops at the first failure, so `error` describes the first bad field.
  if (!flag("hasExitTime", out.hasExitTime) || !number("exitTime", out.exitTime) ||
      !number("duration", out.duration) || !flag("canTransitionToSelf", out.canTransitionToSelf))
    return false;
  // A negative crossfade is treated as an immediate switch rather than as an error.
  if (out.duration < 0) out.duration = 0;
  if (out.conditions.empty() && !out.hasExitTime) {
    // It would fire every frame; the usual cause is a forgotten condition.
    QV_LOG_WARN("transition " << label << " has no conditions and no exit time; ignored");
    keep = false;
  }
  return true;
}

// Parses the raw bytes and logs any failure with the file name. The returned controller has its
// clip paths set but its clip pointers still null.
std::shared_ptr<AnimatorController> DecodeController(AssetSource& src) {
  std::string error;
  auto doc = JsonReader::Parse(
      std::string_view(reinterpret_cast<const char*>(src.bytes.data()), src.bytes.size()), error);
  if (!doc) {
    QV_LOG_ERROR(src.file.string() << ": " << error);
    return nullptr;
  }
  const nlohmann::json& j = *doc;
  auto ctl = AnimatorController::FromJson(j, error);
  if (!ctl) QV_LOG_ERROR(src.file.string() << ": " << error);
  return ctl;
}

// The initializer runs for its side effect, registering the loader during static initialization;
// the bool itself is never read.
[[maybe_unused]] const bool kRegistered = [] {
  // Clips load in the main-thread step: the resource cache is main-thread only.
  Resources::RegisterType<AnimatorController>(
      {{".controller.json"}, DecodeController, [](AnimatorController& c) {
         // The step reports success even when a clip is missing, so the controller stays usable
         // and LoadClips only logs the problem.
         c.LoadClips();
         return true;
       }});
  return true;
}();

}  // namespace

// Linear search returning the first match; Parse rejects duplicate names, so in a parsed
// controller the match is unique. Transitions and defaultState store these indices, so reordering
// or erasing states would make them point at the wrong entries.
int AnimatorController::FindState(std::string_view name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return int(i);
  return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return int(i);
  return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& j,
                                                                 std::string& error) {
  // The helpers call value() without checking the type first, so the JSON library may throw in the
  // middle of parsing. The partly built controller is released as the exception unwinds, and
  // callers see only null and a message.
  try {
    return Parse(j, error);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();  // a value of the wrong type somewhere
    return nullptr;
  }
}

// `error` must be empty on entry: the checks between sections read any text in it as a failure.
std::shared_ptr<AnimatorController> AnimatorController::Parse(const nlohmann::json& j,
                                                              std::string& error) {
  if (!j.is_object()) return error = "a controller is a JSON object", nullptr;
  auto ctl = std::make_shared<AnimatorController>();
  // Returns null both for an absent key and for one of the wrong type; only the latter sets
  // `error`. That is why each use is followed by a check of `error`.
  auto array = [&](const char* key) -> const nlohmann::json* {
    auto it = j.find(key);
    if (it == j.end()) return nullptr;
    if (!it->is_array()) {
      error = std::string("'") + key + "' must be an array";
      return nullptr;
    }
    return &*it;
  };
  if (const auto* ps = array("parameters")) {
    for (const auto& p : *ps) {
      AnimatorParameter param;
      if (!ParseParameter(p, param, error)) return nullptr;
      // Checked before the push, so the new entry is not compared with itself.
      if (ctl->FindParameter(param.name) >= 0)
        return error = "parameter '" + param.name + "' declared twice", nullptr;
      ctl->parameters.push_back(std::move(param));
    }
  }
  if (!error.empty()) return nullptr;
  const auto* ss = array("states");
  // Comes before the missing-states test so that the "must be an array" message is not
  // overwritten.
  if (!error.empty()) return nullptr;
  // At least one state is required because defaultState stays 0, the first state, when the file
  // names none.
  if (!ss || ss->empty()) return error = "a controller needs 'states'", nullptr;
  for (const auto& s : *ss) {
    AnimatorState state;
    if (!ParseState(s, state, error)) return nullptr;
    if (ctl->FindState(state.name) >= 0)
      return error = "state '" + state.name + "' declared twice", nullptr;
    ctl->states.push_back(std::move(state));
  }
  if (auto it = j.find("defaultState"); it != j.end()) {
    if (!it->is_string() || (ctl->defaultState = ctl->FindState(it->get<std::string>())) < 0)
      return error = "unknown default state " + it->dump(), nullptr;
  }
  if (const auto* ts = array("transitions")) {
    for (const auto& t : *ts) {
      AnimatorTransition tr;
      bool keep = true;
      if (!ParseTransition(*ctl, t, tr, keep, error)) return nullptr;
      // A transition that was left out does not fail the document; the later ones move up and keep
      // their relative file order.
      if (keep) ctl->transitions.push_back(std::move(tr));
    }
  }
  if (!error.empty()) return nullptr;
  return ctl;
}

void AnimatorController::LoadClips() {
  for (AnimatorState& s : states) {
    // States that already have a clip are skipped, so a repeated call only retries those whose
    // load failed before.
    if (s.clipPath.empty() || s.clip) continue;
    s.clip = Resources::Load<AnimationClip>(s.clipPath);
    if (!s.clip)
      QV_LOG_ERROR("controller '" << path << "', state '" << s.name << "': no clip '" << s.clipPath
                                  << "'; the state plays without motion");
  }
}

}  // namespace qv
