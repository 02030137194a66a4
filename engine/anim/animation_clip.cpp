/*
 * Turns JSON documents into animation clips, and poses an object hierarchy from a clip. A loader
 * registered during static initialisation parses an asset's bytes and hands the document to
 * FromJson, which reads curves and their keys through the helpers below and collects them with
 * AddCurve. A helper that fails returns false with a message, and its caller prefixes the index,
 * giving errors such as 'curve 2: key 0: a key is [time, value]'. One malformed curve or key
 * rejects the whole clip. Sampling is separate: it binds the clip to a root, evaluates one pose
 * and applies it.
 */
#include "engine/anim/animation_clip.h"

#include <nlohmann/json.hpp>

#include "base/json_reader.h"
#include "engine/anim/clip_binding.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace qv {
namespace {

struct PropertyName {
  const char* name;
  AnimatedProperty property;
};
// Serves both directions of the name mapping by linear search. A property without a row here
// cannot be parsed from a file, and its name comes back as "?".
constexpr PropertyName kProperties[] = {
    {"localPosition.x", AnimatedProperty::LocalPositionX},
    {"localPosition.y", AnimatedProperty::LocalPositionY},
    {"localPosition.z", AnimatedProperty::LocalPositionZ},
    {"localEulerAngles.z", AnimatedProperty::LocalEulerZ},
    {"localScale.x", AnimatedProperty::LocalScaleX},
    {"localScale.y", AnimatedProperty::LocalScaleY},
    {"localScale.z", AnimatedProperty::LocalScaleZ},
    {"color.r", AnimatedProperty::ColorR},
    {"color.g", AnimatedProperty::ColorG},
    {"color.b", AnimatedProperty::ColorB},
    {"color.a", AnimatedProperty::ColorA},
};

// An absent key counts as success and leaves `out` alone, so the value the caller put there
// beforehand acts as the default. Only a present value that is not a number fails.
bool ReadNumber(const nlohmann::json& j, const char* key, float& out, std::string& error) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number()) return error = std::string("'") + key + "' must be a number", false;
  out = it->get<float>();
  return true;
}

bool ParseKey(const nlohmann::json& k, KeyInterpolation fallback, Keyframe& out,
              std::string& error) {
  // Set first so that the array form, which has no place for an interpolation, takes the curve's
  // setting. The object form may override it below.
  out.interpolation = fallback;
  if (k.is_array()) {
    if (k.size() != 2 || !k[0].is_number() || !k[1].is_number())
      return error = "a key is [time, value]", false;
    out.time = k[0].get<float>();
    out.value = k[1].get<float>();
    return true;
  }
  // Presence of "t" and "v" has to be tested here because ReadNumber accepts missing keys; without
  // this a key lacking "v" would quietly become 0.
  if (!k.is_object() || !k.contains("t") || !k.contains("v"))
    return error = "a key is [time, value] or {\"t\", \"v\"}", false;
  // Tangents read here last only on cubic keys; for the other modes the AnimationCurve constructor
  // overwrites them.
  if (!ReadNumber(k, "t", out.time, error) || !ReadNumber(k, "v", out.value, error) ||
      !ReadNumber(k, "in", out.inTangent, error) || !ReadNumber(k, "out", out.outTangent, error))
    return false;
  if (auto it = k.find("interpolation"); it != k.end()) {
    if (!it->is_string() || !ParseKeyInterpolation(it->get<std::string>(), out.interpolation))
      return error = "unknown interpolation " + it->dump(), false;
  }
  return true;
}

bool ParseCurve(const nlohmann::json& c, CurveBinding& out, std::string& error) {
  if (!c.is_object()) return error = "a curve is an object", false;
  if (auto it = c.find("path"); it != c.end()) {
    if (!it->is_string()) return error = "'path' must be a string", false;
    out.path = it->get<std::string>();
  }
  auto prop = c.find("property");
  if (prop == c.end() || !prop->is_string() ||
      !ParseAnimatedProperty(prop->get<std::string>(), out.property))
    return error = "unknown property " + (prop == c.end() ? std::string("(none)") : prop->dump()),
           false;
  // Comes after the property is parsed because the check depends on it: naming a component on a
  // transform curve is an error, not ignored.
  if (auto it = c.find("component"); it != c.end()) {
    if (!it->is_string() || !IsColorProperty(out.property))
      return error = "'component' names the coloured component of a color.* curve", false;
    out.component = it->get<std::string>();
  }
  // The curve-wide interpolation must be known before the keys are read, since each key starts
  // from it.
  KeyInterpolation fallback = KeyInterpolation::Linear;
  if (auto it = c.find("interpolation"); it != c.end()) {
    if (!it->is_string() || !ParseKeyInterpolation(it->get<std::string>(), fallback))
      return error = "unknown interpolation " + it->dump(), false;
  }
  auto keys = c.find("keys");
  if (keys == c.end() || !keys->is_array() || keys->empty())
    return error = "a curve needs a non-empty 'keys' array", false;
  // Keys may be listed in any time order because the AnimationCurve constructor sorts them. The
  // index in an error message is the position in the file.
  std::vector<Keyframe> frames(keys->size());
  for (size_t i = 0; i < keys->size(); ++i) {
    std::string inner;
    if (!ParseKey((*keys)[i], fallback, frames[i], inner))
      return error = "key " + std::to_string(i) + ": " + inner, false;
  }
  out.curve = AnimationCurve(std::move(frames));
  return true;
}

std::shared_ptr<AnimationClip> DecodeClip(AssetSource& src) {
  std::string error;
  auto doc = JsonReader::Parse(
      std::string_view(reinterpret_cast<const char*>(src.bytes.data()), src.bytes.size()), error);
  if (!doc) {
    QV_LOG_ERROR(src.file.string() << ": " << error);
    return nullptr;
  }
  const nlohmann::json& j = *doc;
  auto clip = AnimationClip::FromJson(j, error);
  if (!clip) QV_LOG_ERROR(src.file.string() << ": " << error);
  return clip;
}

// The variable exists for its initialiser, which registers the decoder for the ".anim.json" suffix
// before anything asks for the value.
[[maybe_unused]] const bool kRegistered = [] {
  Resources::RegisterType<AnimationClip>({{".anim.json"}, DecodeClip, {}});
  return true;
}();

}  // namespace

bool ParseAnimatedProperty(std::string_view name, AnimatedProperty& out) {
  for (const auto& p : kProperties)
    if (name == p.name) {
      out = p.property;
      return true;
    }
  return false;
}

const char* AnimatedPropertyName(AnimatedProperty p) {
  for (const auto& e : kProperties)
    if (e.property == p) return e.name;
  return "?";
}

void AnimationClip::AddCurve(CurveBinding binding) {
  // Key times are unaffected by unwrapping, so the length below is the same either way. Keys of
  // 350 and 10 are stored as 350 and 370, which makes plain interpolation turn 20 degrees forward.
  if (binding.property == AnimatedProperty::LocalEulerZ) binding.curve.UnwrapAngles();
  length = std::max(length, binding.curve.length());
  curves.push_back(std::move(binding));
}

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j,
                                                       std::string& error) {
  if (!j.is_object()) return error = "a clip is a JSON object", nullptr;
  auto clip = std::make_shared<AnimationClip>();
  // Negative means no length was given; a negative number in the file is treated the same way.
  float length = -1;
  if (!ReadNumber(j, "length", length, error)) return nullptr;
  if (auto it = j.find("loop"); it != j.end()) {
    if (!it->is_boolean()) return error = "'loop' must be true or false", nullptr;
    clip->loop = it->get<bool>();
  }
  auto curves = j.find("curves");
  // A clip without "curves" is valid and animates nothing.
  if (curves != j.end()) {
    if (!curves->is_array()) return error = "'curves' must be an array", nullptr;
    for (size_t i = 0; i < curves->size(); ++i) {
      CurveBinding b;
      std::string inner;
      if (!ParseCurve((*curves)[i], b, inner)) {
        error = "curve " + std::to_string(i) + ": " + inner;
        return nullptr;
      }
      clip->AddCurve(std::move(b));
    }
  }
  // Applied after the curves because AddCurve keeps raising the length. An explicit value
  // therefore wins even when shorter: "length" 1 with a last key at 2 gives 1.
  if (length >= 0) clip->length = length;
  return clip;
}

void AnimationClip::SampleAnimation(GameObject* root, float time) const {
  // The qualification is required: inside the class the member's name hides the free function.
  qv::SampleAnimation(root, *this, time);
}

void SampleAnimation(GameObject* root, const AnimationClip& clip, float time) {
  if (!root) {
    QV_LOG_WARN("SampleAnimation of '" << clip.path << "' on no object");
    return;
  }
  // The binding is built anew for each call and dropped afterwards, unlike Animator, which keeps
  // one per playing state. `time` is passed on unwrapped even for a looping clip.
  ClipBinding binding(root, clip);
  Pose pose;
  binding.Sample(time, pose);
  ApplyPose(pose);
}

}  // namespace qv
