#pragma once
// Collision2D: what OnCollisionEnter2D/OnCollisionExit2D receive.

#include <array>

#include <glm/glm.hpp>

namespace qv {

class Collider2D;
class Rigidbody2D;
class GameObject;
class Transform;

/// One point of a contact, in world space.
struct ContactPoint2D {
  glm::vec2 point{0.0f};
  /// Unit normal pointing from the incoming collider into the receiving one.
  glm::vec2 normal{0.0f};
  /// Negative while the shapes overlap.
  float separation = 0;
};

/// A collision as one side sees it. Transient: valid during the callback only — do not store.
class Collision2D {
 public:
  Collider2D* collider = nullptr;         ///< the incoming (other) collider
  Collider2D* otherCollider = nullptr;    ///< the receiving side's own collider
  Rigidbody2D* rigidbody = nullptr;       ///< the incoming collider's attached body, or null
  Rigidbody2D* otherRigidbody = nullptr;  ///< the receiving side's attached body, or null
  GameObject* gameObject = nullptr;       ///< the incoming collider's object
  Transform* transform = nullptr;         ///< the incoming collider's transform
  /// Velocity of the incoming side relative to the receiving side (at the first point).
  glm::vec2 relativeVelocity{0.0f};
  int contactCount = 0;  ///< 0 on exit
  std::array<ContactPoint2D, 2> contacts{};

  const ContactPoint2D& GetContact(int index) const {
    return contacts[size_t(index < 0 ? 0 : (index > 1 ? 1 : index))];
  }
};

}  // namespace qv
