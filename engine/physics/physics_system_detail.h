#pragma once
// Small helpers the PhysicsSystem's files share (physics_system.cpp: life, bodies and
// stepping; physics_colliders.cpp, physics_joints.cpp, physics_contacts.cpp,
// physics_queries.cpp). Private to engine/physics.

#include <cstdint>

#include <box2d/box2d.h>

#include "engine/physics/collider2d.h"
#include "engine/physics/frame2d.h"
#include "engine/physics/rigidbody2d.h"

namespace qv {

// Box2D 2.4 keeps user data as an integer; ours is always a live component's address.
inline Collider2D* ColliderOf(const b2Fixture* f) {
  return reinterpret_cast<Collider2D*>(  // NOLINT(performance-no-int-to-ptr)
      const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

inline b2BodyType BodyTypeOf(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    case RigidbodyType2D::Dynamic: break;
  }
  return b2_dynamicBody;
}

// Box2D keeps angles unwrapped, and joints compare them as they are: a body
// placed at an angle must land within half a turn of where it was, or a weld
// would unwind a full turn.
inline float NearAngle(float target, float current) { return current + WrapPi(target - current); }

inline uint64_t KeyOf(const Collider2D* c) { return c->GetInstanceId(); }

}  // namespace qv
