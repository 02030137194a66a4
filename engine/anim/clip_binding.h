#pragma once
// ClipBinding: a clip's curves resolved to the objects they move under one
// root, so a playing state finds its targets once instead of every frame.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/color.h"
#include "engine/core/handle.h"

namespace qv {

class Component;
class GameObject;
class Transform;

/// One sampled property value. Pointers are valid for the frame only.
struct PoseValue {
  Transform* transform = nullptr;
  Component* colorTarget = nullptr;  ///< set for colour properties
  AnimatedProperty property = AnimatedProperty::LocalPositionX;
  float value = 0;
};
using Pose = std::vector<PoseValue>;

class ClipBinding {
 public:
  ClipBinding() = default;
  /// Resolves every curve of `clip` below `root`. A missing object or component
  /// is logged once per clip and path, and its curve skipped.
  ClipBinding(GameObject* root, const AnimationClip& clip);

  /// Appends the clip's values at `time` for targets that still exist.
  void Sample(float time, Pose& out) const;
  bool empty() const { return targets_.empty(); }

 private:
  struct Target {
    Handle<Transform> transform;
    Handle<Component> colorTarget;
    const CurveBinding* curve = nullptr;
  };
  std::vector<Target> targets_;
};

/// Writes every value of `pose` to its target; colour channels of one component are
/// written together and the channels no curve names keep their current value.
void ApplyPose(const Pose& pose);

/// Crossfade from `from` to `to` with weight `w` of `to` (angles take the short way).
/// Properties only `to` animates come out as in `to`; those only `from` animates are left out.
void BlendPoses(const Pose& from, const Pose& to, float w, Pose& out);

/// How a component type's colour is read and written by colour curves. Types without
/// a registered accessor go through their reflected "color" field.
struct ColorAccessor {
  std::function<Color(Component&)> get;
  std::function<void(Component&, const Color&)> set;
};
void RegisterColorAccessor(std::string typeName, ColorAccessor accessor);
/// The colour of `c`; false when its type has no colour.
bool ReadComponentColor(Component& c, Color& out);
bool WriteComponentColor(Component& c, const Color& color);

}  // namespace qv
