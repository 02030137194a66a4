#pragma once
// Collider2D: base of the 2D shapes, as Unity's Collider2D.
//
// A collider's shapes go on its attached body: the nearest Rigidbody2D on its
// object or an ancestor. Without one the collider is static, on a body of its
// own that follows the transform when it changes. Shapes are scaled by the
// object's world scale (a mirrored scale mirrors them) and rebuilt when the
// scale or the pose relative to the attached body changes.

#include <array>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"

class b2Body;
class b2Fixture;

namespace qv {

class Rigidbody2D;
class PhysicsSystem;

/// Maps a collider's local xy (its object's space) into its body's frame: p → A p + t.
struct ShapeMap {
  glm::mat2 A{1.0f};
  glm::vec2 t{0.0f};
  glm::vec2 operator()(glm::vec2 p) const { return A * p + t; }
  /// Length of the mapped local x and y axes (the absolute world scale).
  float ScaleX() const { return glm::length(A[0]); }
  float ScaleY() const { return glm::length(A[1]); }
};

/// Collects the circles and convex polygons a collider is made of, in body space.
class ShapeSink {
 public:
  struct Shape {
    bool circle = false;
    glm::vec2 center{0.0f};
    float radius = 0;
    int count = 0;
    std::array<glm::vec2, 8> points{};
  };
  void Circle(glm::vec2 center, float radius);
  /// A convex polygon, points in order around it; more than 8 points are split into a fan.
  void Polygon(const glm::vec2* points, int count);
  std::vector<Shape> shapes;
};

class Collider2D : public Component {
 public:
  ~Collider2D() override;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

  /// Triggers report overlaps (OnTriggerEnter2D/Exit2D) and never push.
  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool value);
  /// Shape centre in the object's local space.
  glm::vec2 offset() const { return offset_; }
  void SetOffset(glm::vec2 value);
  /// Mass per unit area, used by bodies with useAutoMass and for the centre of mass.
  float density() const { return density_; }
  void SetDensity(float value);
  float friction() const { return friction_; }
  void SetFriction(float value);
  float bounciness() const { return bounciness_; }
  void SetBounciness(float value);

  /// The body that carries this collider's shapes, or null when it is static.
  Rigidbody2D* attachedRigidbody() const { return rigidbody_; }
  /// Whether the world point lies inside one of the shapes.
  bool OverlapPoint(glm::vec2 point) const;
  /// World bounds of the shapes (min, max); both zero without shapes.
  std::pair<glm::vec2, glm::vec2> bounds() const;
  /// Number of Box2D shapes (a capsule has up to three); 0 when degenerate or inactive.
  int shapeCount() const { return int(fixtures_.size()); }

  /// Adds the shapes, mapped into the body's frame.
  virtual void BuildShapes(const ShapeMap& map, ShapeSink& out) const = 0;

 protected:
  /// Recreates the shapes after a change of a shape field.
  void Rebuild();

 private:
  friend class PhysicsSystem;
  friend class Rigidbody2D;

  bool isTrigger_ = false;
  glm::vec2 offset_{0.0f};
  float density_ = 1.0f;
  float friction_ = 0.4f;
  float bounciness_ = 0.0f;

  // Owned by PhysicsSystem while attached.
  PhysicsSystem* system_ = nullptr;
  b2Body* body_ = nullptr;  // the attached body's, or its own static body
  bool ownsBody_ = false;
  Rigidbody2D* rigidbody_ = nullptr;
  std::vector<b2Fixture*> fixtures_;
  ShapeMap map_;
  Transform* parentAtBuild_ = nullptr;
  int layer_ = 0;   // layer the fixtures were filtered with
  int index_ = -1;  // in the system's collider list
};

}  // namespace qv
