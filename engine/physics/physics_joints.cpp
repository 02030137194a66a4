#include "engine/physics/physics_system.h"

// PhysicsSystem: joints — building them on Box2D and their goodbyes.

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/collision2d.h"
#include "engine/physics/frame2d.h"
#include "engine/physics/joint2d.h"
#include "engine/physics/physics_system_detail.h"
#include "engine/physics/rigidbody2d.h"

namespace qv {

// ---- joints ----------------------------------------------------------------

void PhysicsSystem::AddJoint(Joint2D* j) {
  if (j->index_ >= 0) return;
  j->system_ = this;
  j->index_ = int(joints_.size());
  joints_.push_back(j);
  j->needsBuild_ = true;
}

void PhysicsSystem::RemoveJoint(Joint2D* j) {
  if (j->index_ < 0) return;
  DestroyJointOf(j);
  size_t i = size_t(j->index_);
  joints_[i] = joints_.back();
  joints_[i]->index_ = int(i);
  joints_.pop_back();
  j->index_ = -1;
  j->system_ = nullptr;
  j->needsBuild_ = false;
}

void PhysicsSystem::DestroyJointOf(Joint2D* j) {
  if (!j->joint_) return;
  if (world_->IsLocked()) {
    QV_LOG_ERROR("a joint cannot be removed while the physics steps");
    return;
  }
  world_->DestroyJoint(j->joint_);  // no goodbye for joints destroyed explicitly
  j->joint_ = nullptr;
}

void PhysicsSystem::OnJointGoodbye(b2Joint* joint) {
  auto* j = reinterpret_cast<Joint2D*>(  // NOLINT(performance-no-int-to-ptr)
      joint->GetUserData().pointer);
  if (!j) return;
  // One of its bodies is going. If it was the connected one, the next build
  // finds the handle empty and lets go; if it was its own, it waits for a new body.
  j->joint_ = nullptr;
  j->needsBuild_ = true;
}

void PhysicsSystem::BuildJoint(Joint2D* j) {
  Rigidbody2D* own = j->attachedRigidbody();
  if (!own || !own->body_) return;  // waits for its body
  Rigidbody2D* conn = j->connectedBody_.Get();
  if (j->connectedBody_.Id() != 0 && !conn) {
    j->needsBuild_ = false;  // the connected body was destroyed
    return;
  }
  if (conn && !conn->body_) return;  // waits for the connected body
  if (conn == own) {
    QV_LOG_WARN("joint on '" << j->gameObject()->name << "' is connected to its own body");
    j->needsBuild_ = false;
    return;
  }
  const glm::mat4& mo = own->transform()->localToWorldMatrix();
  Frame2D fo = FrameOf(mo);
  glm::vec2 worldAnchor(mo * glm::vec4(j->anchor_, 0.0f, 1.0f));
  Frame2D fc;  // the ground's frame is the world's
  glm::vec2 worldConnected;
  b2Body* bodyA = ground_;
  if (conn) {
    const glm::mat4& mc = conn->transform()->localToWorldMatrix();
    fc = FrameOf(mc);
    if (j->autoConfigure_)
      j->connectedAnchor_ =
          glm::vec2(conn->transform()->InverseTransformPoint(glm::vec3(worldAnchor, mc[3][2])));
    worldConnected = glm::vec2(mc * glm::vec4(j->connectedAnchor_, 0.0f, 1.0f));
    bodyA = conn->body_;
  } else {
    if (j->autoConfigure_) j->connectedAnchor_ = worldAnchor;
    worldConnected = j->connectedAnchor_;
  }
  Joint2D::BuildInfo info;
  info.bodyA = bodyA;
  info.bodyB = own->body_;
  info.localAnchorA = fc.ToLocal(worldConnected);
  info.localAnchorB = fo.ToLocal(worldAnchor);
  info.referenceAngle =
      NearAngle(fo.angle, own->body_->GetAngle()) - NearAngle(fc.angle, bodyA->GetAngle());
  info.mirrored = Det2(mo) < 0;
  j->mirrored_ = info.mirrored;
  j->needsBuild_ = false;
  b2Joint* bj = j->CreateJoint(*world_, info);
  if (!bj) return;
  bj->GetUserData().pointer = reinterpret_cast<uintptr_t>(j);
  j->joint_ = bj;
}

}  // namespace qv
