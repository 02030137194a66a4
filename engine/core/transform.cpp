/*
 * Stores each node's pose relative to its parent and derives the world pose on demand. Local
 * setters write the fields and call MarkDirty, which flags the subtree; localToWorldMatrix
 * rebuilds the cached matrices, ancestors first, when next read. World setters convert into the
 * parent's space and reuse the local setters. Rotations are kept as quaternions, with Euler
 * degrees computed when asked for. Parent and child pointers are raw and must mirror each other,
 * so SetParent and DetachFromParent change both sides together.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace qv {
namespace {

float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  // fmod keeps the sign of its input, so -90 stays -90 and is lifted to 270 here.
  if (r < 0) r += 360.0f;
  // fmod can leave 360 - epsilon that prints as 360; fold values that round there.
  if (r >= 359.9995f) r = 0.0f;
  return r;
}

}  // namespace

void Transform::Reflect(Reflector& r) {
  glm::vec3 euler = localEulerAngles();
  r.Field("position", localPosition_);
  r.Field("rotation", euler);
  r.Field("scale", localScale_);
  // Loading fills the local Euler copy, so the quaternion is rebuilt from it. The dirty flag is
  // set by hand because the fields were passed to r directly, not through the setters.
  if (r.IsLoading()) {
    localRotation_ = EulerToQuat(euler);
    MarkDirty();
  }
}

glm::quat Transform::EulerToQuat(const glm::vec3& d) {
  glm::vec3 rad = glm::radians(d);
  glm::quat qx = glm::angleAxis(rad.x, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(rad.y, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(rad.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;  // applied z first, then x, then y
}

glm::vec3 Transform::QuatToEuler(const glm::quat& qIn) {
  glm::quat q = glm::normalize(qIn);
  glm::mat3 m = glm::mat3_cast(q);
  // m = Ry * Rx * Rz; m[col][row].
  float sx = -m[2][1];
  // Rounding can push the sine just past 1, where asin returns NaN.
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // 0.9999 is reached about 0.8 degrees short of ±90. There cos x is close to 0, so the inputs of
  // both atan2 calls shrink towards 0 and y and z can no longer be told apart.
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold z into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

void Transform::MarkDirty() {
  // Holds because localToWorldMatrix cleans the parent before the child, so a clean node does not
  // sit below a dirty one. It also makes repeated setter calls cheap.
  if (dirty_) return;  // children of a dirty transform are dirty already
  dirty_ = true;
  for (Transform* c : children_) c->MarkDirty();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& q) {
  localRotation_ = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
  localScale_ = s;
  MarkDirty();
}
glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { SetLocalRotation(EulerToQuat(d)); }

const glm::mat4& Transform::localToWorldMatrix() const {
  if (dirty_) {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                      glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->localToWorldMatrix() * local : local;
    dirty_ = false;
  }
  return world_;
}

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix()[3]); }

void Transform::SetPosition(const glm::vec3& p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// Composed from quaternions up the chain, not taken from the matrix, whose columns also carry
// scale.
glm::quat Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}
void Transform::SetRotation(const glm::quat& q) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}
glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(EulerToQuat(d)); }

glm::vec3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }

void Transform::Rotate(const glm::vec3& degrees) {
  SetLocalRotation(localRotation_ * EulerToQuat(degrees));
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && (newParent == this || newParent->IsChildOf(this))) return;  // no cycles
  // Read before detaching: active state and world pose both depend on the old parent.
  bool wasActive = gameObject()->activeInHierarchy();
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  glm::vec3 ws = lossyScale();
  DetachFromParent();
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    // Division undoes the new parent's scale: world 2 under a parent of 4 gives local 0.5. An axis
    // where the parent is 0 keeps the world value instead of dividing.
    glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
    localPosition_ = parent_ ? parent_->InverseTransformPoint(wp) : wp;
    localRotation_ = parent_ ? glm::inverse(parent_->rotation()) * wr : wr;
    localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                            ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  // position() above left this node clean, so the mark travels on to the children, whose cached
  // matrices still include the old parent.
  MarkDirty();
  gameObject()->OnHierarchyActiveMaybeChanged(wasActive);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= int(children_.size())) return nullptr;
  return children_[size_t(index)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return int(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // With this node already removed, size() is the last valid slot: among 3 siblings, index 3
  // clamps to 2, the end. SetAsLastSibling relies on this.
  index = std::clamp(index, 0, int(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  SetSiblingIndex(parent_ ? int(parent_->children_.size()) : 0);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

// Takes the first child that matches each name and does not go back to try a later sibling of the
// same name. Empty parts from doubled or outer slashes are skipped, and an empty path returns this
// node.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject()->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

std::string Transform::Path() const {
  std::string p = gameObject()->name;
  for (const Transform* t = parent_; t; t = t->parent_) p = t->gameObject()->name + "/" + p;
  return p;
}

}  // namespace qv

namespace qv {
QV_REGISTER_COMPONENT(Transform)
}
