#pragma once
// Transform: 3D translation, rotation and scale with a parent/children tree.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.h"

namespace qv {

class Transform : public Component {
  QV_COMPONENT(Transform)

 public:
  Transform() = default;
  ~Transform() override = default;

  void Reflect(Reflector& r) override;

  // Local pose (relative to the parent).
  const glm::vec3& localPosition() const { return localPosition_; }
  void SetLocalPosition(const glm::vec3& p);
  const glm::quat& localRotation() const { return localRotation_; }
  void SetLocalRotation(const glm::quat& q);
  /// Euler angles in degrees, each in [0, 360), Unity's Z-X-Y order.
  glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);
  const glm::vec3& localScale() const { return localScale_; }
  void SetLocalScale(const glm::vec3& s);

  // World pose.
  glm::vec3 position() const;
  void SetPosition(const glm::vec3& p);
  glm::quat rotation() const;
  void SetRotation(const glm::quat& q);
  glm::vec3 eulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  /// World scale ignoring skew (product of the scales up the chain).
  glm::vec3 lossyScale() const;

  const glm::mat4& localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const;
  glm::vec3 right() const { return TransformDirection({1, 0, 0}); }
  glm::vec3 up() const { return TransformDirection({0, 1, 0}); }
  glm::vec3 forward() const { return TransformDirection({0, 0, 1}); }
  void Translate(const glm::vec3& delta) { SetPosition(position() + delta); }
  /// Rotates about the local axes by Euler degrees (z, then x, then y).
  void Rotate(const glm::vec3& degrees);

  // Hierarchy.
  Transform* parent() const { return parent_; }
  /// Reparents; with worldPositionStays the world pose is kept, otherwise the local one.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root();
  int childCount() const { return int(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  bool IsChildOf(const Transform* ancestor) const;
  /// Finds a descendant by a relative path of names, "body/arms/armLT"; null if absent.
  Transform* Find(std::string_view path) const;
  /// Path of names from the root, "a/b/c".
  std::string Path() const;

  static glm::quat EulerToQuat(const glm::vec3& degrees);
  static glm::vec3 QuatToEuler(const glm::quat& q);

 private:
  friend class GameObject;
  friend class World;
  void MarkDirty();
  void DetachFromParent();

  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable glm::mat4 world_{1.0f};
  mutable bool dirty_ = true;
};

}  // namespace qv
