/*
 * Keeps every body setting in a field and mirrors it to a Box2D body while one exists, so values
 * set without a body are not lost. OnEnable asks the world's PhysicsSystem for the body, and
 * OnDisable and the destructor give it up. Setters store the value, then forward it if body_ is
 * set; changes that affect mass go through the system's ApplyMass. Getters for motion and pose
 * prefer the live body, which the simulation moves, and fall back to the stored velocity or the
 * transform.
 */
#include "engine/physics/rigidbody2d.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/physics/enum_field_codec.h"
#include "engine/physics/frame2d.h"
#include "engine/physics/physics_system.h"

namespace qv {
namespace {

// Names stand in the order of the enum's values: Kinematic is 1 and sits at index 1.
constexpr std::array<const char*, 3> kBodyTypes{"Dynamic", "Kinematic", "Static"};
constexpr std::array<const char*, 2> kDetection{"Discrete", "Continuous"};

bool Finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

template <>
struct FieldCodec<RigidbodyType2D, void> {
  static nlohmann::json Save(const RigidbodyType2D& v, Reflector&) {
    return EnumFieldCodec<RigidbodyType2D, 3>::Save(v, kBodyTypes);
  }
  static bool Load(const nlohmann::json& j, RigidbodyType2D& v, Reflector&, std::string& e) {
    return EnumFieldCodec<RigidbodyType2D, 3>::Load(j, v, kBodyTypes, e);
  }
};

template <>
struct FieldCodec<CollisionDetectionMode2D, void> {
  static nlohmann::json Save(const CollisionDetectionMode2D& v, Reflector&) {
    return EnumFieldCodec<CollisionDetectionMode2D, 2>::Save(v, kDetection);
  }
  static bool Load(const nlohmann::json& j, CollisionDetectionMode2D& v, Reflector&,
                   std::string& e) {
    return EnumFieldCodec<CollisionDetectionMode2D, 2>::Load(j, v, kDetection, e);
  }
};

// The system's lists hold raw pointers to this component, so one destroyed while still registered
// has to leave them here.
Rigidbody2D::~Rigidbody2D() {
  if (system_) system_->RemoveBody(this);
}

void Rigidbody2D::Reflect(Reflector& r) {
  r.Field("bodyType", bodyType_);
  r.Field("mass", mass_);
  r.Field("useAutoMass", useAutoMass_);
  r.Field("gravityScale", gravityScale_);
  r.Field("drag", drag_);
  r.Field("angularDrag", angularDrag_);
  r.Field("freezeRotation", freezeRotation_);
  r.Field("simulated", simulated_);
  r.Field("collisionDetectionMode", detection_);
  // Loading writes the fields directly, past the setters, so their range checks are repeated
  // below; saving ends here.
  if (!r.IsLoading()) return;
  // The negated comparison also catches NaN, which compares false with everything. A loaded mass
  // of -2 becomes 1, while 0.00001 is raised to 0.0001.
  if (!(mass_ > 0) || !std::isfinite(mass_)) mass_ = 1.0f;
  mass_ = std::max(mass_, 1e-4f);
  if (!std::isfinite(gravityScale_)) gravityScale_ = 1.0f;
  drag_ = std::isfinite(drag_) ? std::max(0.0f, drag_) : 0.0f;
  angularDrag_ = std::isfinite(angularDrag_) ? std::max(0.0f, angularDrag_) : 0.05f;
  if (body_) ApplyAll();
}

// Needs a live body. Box2D recomputes mass from the fixtures when the type or the rotation lock
// changes, so ApplyMass comes last; earlier, its result would be overwritten.
void Rigidbody2D::ApplyAll() {
  system_->SetBodyType(this);
  body_->SetGravityScale(gravityScale_);
  body_->SetLinearDamping(drag_);
  body_->SetAngularDamping(angularDrag_);
  body_->SetFixedRotation(freezeRotation_);
  body_->SetBullet(detection_ == CollisionDetectionMode2D::Continuous);
  body_->SetEnabled(simulated_);
  system_->ApplyMass(this);
}

void Rigidbody2D::OnEnable() {
  if (World* w = world()) w->GetSystem<PhysicsSystem>().AddBody(this);
}

void Rigidbody2D::OnDisable() {
  if (system_) {
    // The body's motion is kept for when it comes back.
    velocity_ = ToGlm(body_->GetLinearVelocity());
    angularVelocity_ = body_->GetAngularVelocity();
    // Comes after both reads, because the body can't be used once it is removed.
    system_->RemoveBody(this);
  }
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
  if (type == bodyType_) return;
  bodyType_ = type;
  if (body_) system_->SetBodyType(this);
}

// Box2D gives static and kinematic bodies zero mass, so for those the stored value is returned
// instead.
float Rigidbody2D::mass() const {
  if (body_ && body_->GetType() == b2_dynamicBody) return body_->GetMass();
  return mass_;
}

void Rigidbody2D::SetMass(float mass) {
  if (!(mass > 0) || !std::isfinite(mass)) {
    QV_LOG_WARN("Rigidbody2D on '" << name() << "': mass must be positive, got " << mass);
    return;
  }
  mass_ = std::max(mass, 1e-4f);
  if (body_) system_->ApplyMass(this);
}

void Rigidbody2D::SetUseAutoMass(bool value) {
  useAutoMass_ = value;
  if (body_) system_->ApplyMass(this);
}

// Box2D reports inertia about the body's origin; the parallel axis term m × d² is taken off to get
// it about the centre of mass. With mass 2, a centre 3 units from the origin and a reported 20,
// the result is 20 - 2 × 9 = 2.
float Rigidbody2D::inertia() const {
  if (!body_ || body_->GetType() != b2_dynamicBody) return 0.0f;
  b2Vec2 c = body_->GetLocalCenter();
  return body_->GetInertia() - body_->GetMass() * b2Dot(c, c);
}

void Rigidbody2D::SetGravityScale(float scale) {
  if (!std::isfinite(scale)) return;
  gravityScale_ = scale;
  if (body_) body_->SetGravityScale(scale);
}

// Negative drag becomes 0; NaN or infinity leaves the old value in place.
void Rigidbody2D::SetDrag(float drag) {
  if (!std::isfinite(drag)) return;
  drag_ = std::max(0.0f, drag);
  if (body_) body_->SetLinearDamping(drag_);
}

void Rigidbody2D::SetAngularDrag(float drag) {
  if (!std::isfinite(drag)) return;
  angularDrag_ = std::max(0.0f, drag);
  if (body_) body_->SetAngularDamping(angularDrag_);
}

void Rigidbody2D::SetFreezeRotation(bool value) {
  freezeRotation_ = value;
  if (body_) {
    body_->SetFixedRotation(value);
    // Changing the rotation lock makes Box2D recompute mass from the fixtures, so the chosen mass
    // has to be applied again.
    system_->ApplyMass(this);
  }
}

void Rigidbody2D::SetSimulated(bool value) {
  simulated_ = value;
  if (body_) {
    body_->SetEnabled(value);
    system_->FindNewContactsNextStep();
  }
}

void Rigidbody2D::SetCollisionDetectionMode(CollisionDetectionMode2D mode) {
  detection_ = mode;
  if (body_) body_->SetBullet(mode == CollisionDetectionMode2D::Continuous);
}

glm::vec2 Rigidbody2D::velocity() const {
  return body_ ? ToGlm(body_->GetLinearVelocity()) : velocity_;
}

void Rigidbody2D::SetVelocity(glm::vec2 v) {
  if (!Finite(v)) return;
  velocity_ = v;
  if (body_) body_->SetLinearVelocity(ToB2(v));
}

float Rigidbody2D::angularVelocity() const {
  return glm::degrees(body_ ? body_->GetAngularVelocity() : angularVelocity_);
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  if (!std::isfinite(degreesPerSecond)) return;
  // Stored in radians, as Box2D uses; only the public getter and setter speak degrees.
  angularVelocity_ = glm::radians(degreesPerSecond);
  if (body_) body_->SetAngularVelocity(angularVelocity_);
}

glm::vec2 Rigidbody2D::position() const {
  if (body_) return ToGlm(body_->GetPosition());
  return glm::vec2(transform()->position());
}

// A body's angle is not wrapped, so two full turns read as 720 degrees.
float Rigidbody2D::rotation() const {
  if (body_) return glm::degrees(body_->GetAngle());
  return glm::degrees(FrameOf(transform()->localToWorldMatrix()).angle);
}

glm::vec2 Rigidbody2D::worldCenterOfMass() const {
  return body_ ? ToGlm(body_->GetWorldCenter()) : position();
}

void Rigidbody2D::AddForce(glm::vec2 force, ForceMode2D mode) {
  if (!body_ || !Finite(force)) return;
  // Box2D integrates accumulated force over the next step: v += f / m × dt.
  if (mode == ForceMode2D::Force)
    body_->ApplyForceToCenter(ToB2(force), true);
  else
    body_->ApplyLinearImpulseToCenter(ToB2(force), true);
}

// The position is a world point. Off the centre of mass the push also turns the body: (0, 10)
// applied 2 units to its right gives a torque of 20.
void Rigidbody2D::AddForceAtPosition(glm::vec2 force, glm::vec2 position, ForceMode2D mode) {
  if (!body_ || !Finite(force) || !Finite(position)) return;
  if (mode == ForceMode2D::Force)
    body_->ApplyForce(ToB2(force), ToB2(position), true);
  else
    body_->ApplyLinearImpulse(ToB2(force), ToB2(position), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
  if (!body_ || !std::isfinite(torque)) return;
  if (mode == ForceMode2D::Force)
    body_->ApplyTorque(torque, true);
  else
    body_->ApplyAngularImpulse(torque, true);
}

bool Rigidbody2D::IsAwake() const { return body_ && body_->IsAwake(); }
void Rigidbody2D::WakeUp() {
  if (body_) body_->SetAwake(true);
}
// Box2D zeroes the velocities and pending forces of a body put to sleep, so waking it does not
// resume its motion.
void Rigidbody2D::Sleep() {
  if (body_) body_->SetAwake(false);
}

QV_REGISTER_COMPONENT(Rigidbody2D)

}  // namespace qv
