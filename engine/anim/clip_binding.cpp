/*
 * Carries animation values from a clip's curves to live objects. A ClipBinding resolves each curve
 * to a transform or a colour component once; Sample then appends the current values to a pose,
 * BlendPoses can mix two poses, and ApplyPose writes the result. Colours go through a table of
 * accessors keyed by type name, with reflection as the fallback. A binding points into the clip's
 * own curve list, so the clip must outlive it and that list must not change meanwhile.
 */
#include "engine/anim/clip_binding.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/render/sprite_renderer.h"

namespace qv {
namespace {

// A function-local static is built on first use, so accessors can be registered from static
// initializers in whatever order those run. std::less<> lets a string_view be looked up without
// building a string.
std::map<std::string, ColorAccessor, std::less<>>& Accessors() {
  static std::map<std::string, ColorAccessor, std::less<>> accessors;
  return accessors;
}

const ColorAccessor* FindAccessor(const Component& c) {
  auto& a = Accessors();
  auto it = a.find(std::string_view(c.TypeName()));
  return it == a.end() ? nullptr : &it->second;
}

// Returns the first match in component order, so a second component of the same type is not
// reached by colour curves.
Component* FindComponentByTypeName(GameObject& object, std::string_view typeName) {
  for (const auto& c : object.components())
    if (typeName == c->TypeName()) return c.get();
  return nullptr;
}

// Sprites are the usual colour target; reach their field directly instead of
// reflecting the whole component twice per frame.
[[maybe_unused]] const bool kSpriteAccessor = [] {
  RegisterColorAccessor(SpriteRenderer::kTypeName,
                        {[](Component& c) {
                           auto* r = dynamic_cast<SpriteRenderer*>(&c);
                           return r ? r->color : Color::White();
                         },
                         [](Component& c, const Color& color) {
                           if (auto* r = dynamic_cast<SpriteRenderer*>(&c)) r->color = color;
                         }});
  return true;
}();

// remainder brings the difference into -180..180. From 350 to 10 the raw difference is -340, which
// becomes 20, so w = 0.5 gives 360, the same direction as 0. The result is not wrapped back into a
// fixed range.
float LerpAngle(float a, float b, float w) { return a + std::remainder(b - a, 360.0f) * w; }

// A sampled value sets only one of the two pointers and leaves the other null, so comparing both
// works for transform and colour properties alike.
bool SameTarget(const PoseValue& a, const PoseValue& b) {
  return a.property == b.property && a.transform == b.transform && a.colorTarget == b.colorTarget;
}

}  // namespace

ClipBinding::ClipBinding(GameObject* root, const AnimationClip& clip) {
  // A null root gives an empty binding, and sampling it appends nothing.
  if (!root) return;
  targets_.reserve(clip.curves.size());
  for (const CurveBinding& curve : clip.curves) {
    Transform* t = curve.path.empty() ? root->transform() : root->transform()->Find(curve.path);
    if (!t) {
      if (clip.FirstReport("object " + curve.path))
        QV_LOG_WARN("clip '" << clip.path << "': no object '" << curve.path << "' under '"
                             << root->name << "'; its curves are skipped");
      continue;
    }
    Target target;
    // Points at the element inside clip.curves, not at a copy.
    target.curve = &curve;
    if (IsColorProperty(curve.property)) {
      Component* c = FindComponentByTypeName(*t->gameObject(), curve.component);
      if (!c) {
        if (clip.FirstReport("component " + curve.path + "#" + curve.component))
          QV_LOG_WARN("clip '" << clip.path << "': no " << curve.component << " on '"
                               << t->gameObject()->name << "'; its colour curves are skipped");
        continue;
      }
      // The colour read here is discarded; the read only proves that the component has one, so
      // hopeless curves are dropped now and not on each sample.
      Color probe;
      if (!ReadComponentColor(*c, probe)) {
        if (clip.FirstReport("colour " + curve.path + "#" + curve.component))
          QV_LOG_WARN("clip '" << clip.path << "': " << curve.component
                               << " has no colour; its colour curves are skipped");
        continue;
      }
      target.colorTarget = c;
    } else {
      target.transform = t;
    }
    targets_.push_back(target);
  }
}

void ClipBinding::Sample(float time, Pose& out) const {
  for (const Target& target : targets_) {
    PoseValue v;
    v.property = target.curve->property;
    if (target.curve->curve.empty()) continue;
    if (IsColorProperty(v.property)) {
      // Handles are resolved again on each call, so a target destroyed since binding is skipped
      // while the others keep playing.
      v.colorTarget = target.colorTarget.Get();
      if (!v.colorTarget) continue;
    } else {
      v.transform = target.transform.Get();
      if (!v.transform) continue;
    }
    v.value = target.curve->curve.Evaluate(time);
    out.push_back(v);
  }
}

void ApplyPose(const Pose& pose) {
  struct ColorWrite {
    Component* target;
    float channel[4];
    unsigned mask;
  };
  // Colour channels are gathered per component first, so each component gets a single write
  // however many of its channels are animated.
  std::vector<ColorWrite> colors;
  for (const PoseValue& v : pose) {
    if (IsColorProperty(v.property)) {
      // The channel index is the distance from ColorR, so the colour enumerators must stay
      // consecutive in r, g, b, a order. The position and scale cases below index their axes in
      // the same way.
      int ch = int(v.property) - int(AnimatedProperty::ColorR);
      auto it = std::find_if(colors.begin(), colors.end(),
                             [&](const ColorWrite& w) { return w.target == v.colorTarget; });
      if (it == colors.end()) it = colors.insert(colors.end(), ColorWrite{v.colorTarget, {}, 0});
      it->channel[ch] = v.value;
      it->mask |= 1u << ch;
      continue;
    }
    Transform* t = v.transform;
    switch (v.property) {
      case AnimatedProperty::LocalPositionX:
      case AnimatedProperty::LocalPositionY:
      case AnimatedProperty::LocalPositionZ: {
        // Read, change one axis, write back: X and Y curves arrive as separate values, and each
        // must keep what the other has set.
        glm::vec3 p = t->localPosition();
        p[int(v.property) - int(AnimatedProperty::LocalPositionX)] = v.value;
        t->SetLocalPosition(p);
        break;
      }
      case AnimatedProperty::LocalEulerZ: {
        glm::vec3 e = t->localEulerAngles();
        e.z = v.value;
        t->SetLocalEulerAngles(e);
        break;
      }
      case AnimatedProperty::LocalScaleX:
      case AnimatedProperty::LocalScaleY:
      case AnimatedProperty::LocalScaleZ: {
        glm::vec3 s = t->localScale();
        s[int(v.property) - int(AnimatedProperty::LocalScaleX)] = v.value;
        t->SetLocalScale(s);
        break;
      }
      default: break;
    }
  }
  for (const ColorWrite& w : colors) {
    Color c;
    // A full mask (0xF) replaces the whole colour, so the old one need not be read. With only
    // alpha animated the mask is 8, and r, g and b must come from the component; if that read
    // fails, nothing is written, so defaults do not replace them.
    if (w.mask != 0xFu && !ReadComponentColor(*w.target, c)) continue;
    float* dst[4] = {&c.r, &c.g, &c.b, &c.a};
    for (int i = 0; i < 4; ++i)
      if (w.mask & (1u << i)) *dst[i] = w.channel[i];
    WriteComponentColor(*w.target, c);
  }
}

void BlendPoses(const Pose& from, const Pose& to, float w, Pose& out) {
  out.reserve(out.size() + to.size());
  for (const PoseValue& b : to) {
    PoseValue v = b;
    auto it = std::find_if(from.begin(), from.end(),
                           [&](const PoseValue& a) { return SameTarget(a, b); });
    if (it != from.end()) {
      v.value = b.property == AnimatedProperty::LocalEulerZ ? LerpAngle(it->value, b.value, w)
                                                            : it->value + (b.value - it->value) * w;
    }
    out.push_back(v);
  }
}

// Registering a type name again replaces the earlier accessor.
void RegisterColorAccessor(std::string typeName, ColorAccessor accessor) {
  Accessors()[std::move(typeName)] = std::move(accessor);
}

bool ReadComponentColor(Component& c, Color& out) {
  if (const ColorAccessor* a = FindAccessor(c)) {
    out = a->get(c);
    return true;
  }
  // No accessor: read the whole reflected state and pick the colour out of it.
  nlohmann::json data = nlohmann::json::object();
  // This saves the whole component to JSON for a single field, which costs far more than an
  // accessor; register one for types whose colour is animated often.
  Reflector saver(data, false, nullptr);
  c.Reflect(saver);
  auto it = data.find("color");
  if (it == data.end()) return false;
  std::string error;
  return FieldCodec<Color>::Load(*it, out, saver, error);
}

bool WriteComponentColor(Component& c, const Color& color) {
  if (const ColorAccessor* a = FindAccessor(c)) {
    a->set(c, color);
    return true;
  }
  // Only "color" is in the data, so loading leaves every other field as it is.
  nlohmann::json data = nlohmann::json::object();
  data["color"] = {color.r, color.g, color.b, color.a};
  Reflector loader(data, true, nullptr);
  c.Reflect(loader);
  // Succeeds only if the component claimed the "color" key and loaded it without an error.
  return loader.UnknownKeys().empty() && loader.errors().empty();
}

}  // namespace qv
