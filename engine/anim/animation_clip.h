#pragma once
// AnimationClip: keyframed curves on an object's own transform, its
// descendants' transforms and their renderers' colours.
//
// Data file "<name>.anim.json" (resource type AnimationClip, "Animation/HeroAim"):
//
//   { "length": 1, "loop": false,
//     "curves": [
//       { "path": "body/arms/armLT", "property": "localEulerAngles.z",
//         "interpolation": "smooth", "keys": [[0, 350], [1, 10]] },
//       { "path": "", "property": "color.a", "component": "SpriteRenderer",
//         "keys": [{ "t": 0, "v": 1, "interpolation": "constant" }, [0.5, 0]] } ] }
//
// "path" is relative to the animated object ("" = the object itself).
// Properties: localPosition.x/y/z, localEulerAngles.z (interpolated as an
// angle: each key is taken the short way round from the one before),
// localScale.x/y/z, and color.r/g/b/a of the named component (SpriteRenderer
// by default). A key is [time, value] or {t, v, interpolation, in, out};
// "in"/"out" are the tangents of "cubic" keys. "length" defaults to the last key.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/animation_curve.h"
#include "engine/core/asset.h"

namespace qv {

class GameObject;

enum class AnimatedProperty {
  LocalPositionX,
  LocalPositionY,
  LocalPositionZ,
  LocalEulerZ,
  LocalScaleX,
  LocalScaleY,
  LocalScaleZ,
  ColorR,
  ColorG,
  ColorB,
  ColorA,
};

/// Parses "localPosition.x" etc.; false when unknown.
bool ParseAnimatedProperty(std::string_view name, AnimatedProperty& out);
const char* AnimatedPropertyName(AnimatedProperty p);
inline bool IsColorProperty(AnimatedProperty p) { return p >= AnimatedProperty::ColorR; }

/// One curve bound to one property of one object below the animated root.
struct CurveBinding {
  std::string path;
  AnimatedProperty property = AnimatedProperty::LocalPositionX;
  /// Type name of the component whose colour is animated (colour properties only).
  std::string component = "SpriteRenderer";
  AnimationCurve curve;
};

class AnimationClip : public Asset {
 public:
  float length = 0;
  bool loop = false;
  std::vector<CurveBinding> curves;

  /// Adds a curve (angle curves are unwrapped) and extends `length` to its last key.
  void AddCurve(CurveBinding binding);

  /// Poses `root` and its descendants as the clip is at `time` (not wrapped, clamped by the keys).
  void SampleAnimation(GameObject* root, float time) const;

  /// Builds a clip from its data file contents; null with `error` set when malformed.
  static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& j, std::string& error);

  /// Returns true the first time `what` is reported for this clip: missing objects are
  /// logged once, not every frame. Main thread only.
  bool FirstReport(const std::string& what) const { return reported_.insert(what).second; }

 private:
  mutable std::unordered_set<std::string> reported_;
};

/// Poses `root` as `clip` is at `time` without playing it (Unity's SampleAnimation).
void SampleAnimation(GameObject* root, const AnimationClip& clip, float time);

}  // namespace qv
