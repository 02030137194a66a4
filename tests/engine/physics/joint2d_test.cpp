#include <gtest/gtest.h>

#include "engine/core/data_file.h"
#include "engine/core/instantiate.h"
#include "engine/physics/capsule_collider2d.h"
#include "engine/physics/fixed_joint2d.h"
#include "engine/physics/hinge_joint2d.h"
#include "tests/engine/physics/physics_fixture.h"

namespace qv::test {
namespace {

using Joint2DTest = PhysicsTest;

TEST_F(Joint2DTest, StuckArrowFallsFreeWhenItsTargetIsDestroyed) {
  GameObject* target = Box("target", {0, 0}, {1, 1}, kKinematic, true);
  GameObject* arrow = Box("arrow", {1, 0}, {1, 0.1f}, kDynamic, true);
  // Set up the way a strike does it: child of the target, joint added, then configured.
  arrow->transform()->SetParent(target->transform());
  auto* joint = arrow->AddComponent<FixedJoint2D>();
  joint->SetConnectedBody(target->GetComponent<Rigidbody2D>());
  joint->SetAnchor({1, 0});
  Steps(20);
  EXPECT_TRUE(joint->isConnected());
  EXPECT_NEAR(arrow->transform()->position().y, 0, 0.01f);  // held against gravity

  // The target moves (animation): the stuck arrow goes with it.
  target->transform()->SetPosition({0, 1, 0});
  Steps(1);
  EXPECT_NEAR(arrow->transform()->position().y, 1, 0.01f);

  arrow->transform()->SetParent(nullptr);
  Destroy(target);
  Steps(1);
  EXPECT_EQ(joint->connectedBody(), nullptr);
  EXPECT_FALSE(joint->isConnected());
  float y = arrow->transform()->position().y;
  Steps(10);
  EXPECT_LT(arrow->transform()->position().y, y - 0.1f);  // falls, not pinned to the world
  EXPECT_FALSE(joint->isConnected());
}

TEST_F(Joint2DTest, JointWithoutConnectedBodyHoldsToTheWorld) {
  GameObject* lamp = Box("lamp", {2, 3}, {0.5f, 0.5f}, kDynamic);
  auto* joint = lamp->AddComponent<FixedJoint2D>();
  Steps(25);
  EXPECT_TRUE(joint->isConnected());
  EXPECT_NEAR(joint->connectedAnchor().x, 2, 1e-4f);  // configured: the anchor's world point
  EXPECT_NEAR(lamp->transform()->position().y, 3, 0.01f);
  joint->SetEnabled(false);
  Steps(10);
  EXPECT_LT(lamp->transform()->position().y, 2.9f);
}

TEST_F(Joint2DTest, DestroyingEitherSideLeavesNothingDangling) {
  // Under the sanitizers this is the real check: no joint outlives its bodies.
  for (int destroyOwn = 0; destroyOwn < 2; ++destroyOwn) {
    GameObject* a = Box("a", {0, 0}, {1, 1}, kDynamic);
    GameObject* b = Box("b", {1, 0}, {1, 1}, kDynamic);
    auto* joint = b->AddComponent<HingeJoint2D>();
    joint->SetConnectedBody(a->GetComponent<Rigidbody2D>());
    Steps(1);
    int joints = physics().jointCount();
    EXPECT_EQ(joints, 1);
    DestroyImmediate(destroyOwn ? b : a);
    EXPECT_EQ(physics().jointCount(), 0);
    Steps(2);
    DestroyImmediate(destroyOwn ? a : b);
  }
}

TEST_F(Joint2DTest, HingeLimitsHoldAFallingArmInItsOwnDrawingEitherWayRound) {
  // A horizontal arm hinged at its inner end swings down under gravity until
  // the lower limit; mirrored, it hangs the other way but the limit is the same
  // in its own terms.
  for (bool mirrored : {false, true}) {
    GameObject* fighter = GameObject::Create("fighter");
    if (mirrored) fighter->transform()->SetLocalScale({-1, 1, 1});
    GameObject* body = GameObject::Create("body", fighter->transform());
    body->AddComponent<BoxCollider2D>();
    auto* bodyRb = body->AddComponent<Rigidbody2D>();
    bodyRb->SetBodyType(RigidbodyType2D::Kinematic);
    GameObject* arm = GameObject::Create("arm", fighter->transform());
    arm->transform()->SetLocalPosition({1.5f, 0, 0});
    arm->AddComponent<BoxCollider2D>()->SetSize({2, 0.2f});
    arm->AddComponent<Rigidbody2D>();
    auto* hinge = arm->AddComponent<HingeJoint2D>();
    hinge->SetConnectedBody(bodyRb);
    hinge->SetAnchor({-1, 0});
    hinge->SetUseLimits(true);
    hinge->SetLimits({-30, 45});
    Steps(100);
    EXPECT_NEAR(hinge->jointAngle(), -30, 2) << mirrored;
    // On screen: clockwise when facing right, counter-clockwise when mirrored.
    const glm::mat4& m = arm->transform()->localToWorldMatrix();
    float drawn = glm::degrees(std::atan2(-m[1][0], m[1][1]));
    EXPECT_NEAR(drawn, mirrored ? 30 : -30, 2) << mirrored;
    // The pivot stayed at the body's edge.
    glm::vec2 pivot(arm->transform()->TransformPoint({-1, 0, 0}));
    EXPECT_NEAR(pivot.x, mirrored ? -0.5f : 0.5f, 0.02f) << mirrored;
    EXPECT_NEAR(pivot.y, 0, 0.02f) << mirrored;

    hinge->SetUseLimits(false);
    float lowest = 0;
    for (int i = 0; i < 100; ++i) {
      Steps(1);
      lowest = std::min(lowest, hinge->jointAngle());
    }
    EXPECT_LT(lowest, -100) << mirrored;  // swings through hanging straight down
    DestroyImmediate(fighter);
  }
}

TEST_F(Joint2DTest, JointBreaksAboveItsBreakForce) {
  GameObject* weight = Box("weight", {0, 0}, {1, 1}, kDynamic);
  weight->GetComponent<Rigidbody2D>()->SetMass(10);  // about 98 N on the joint
  auto* joint = weight->AddComponent<FixedJoint2D>();
  joint->SetBreakForce(50);
  Handle<FixedJoint2D> held = joint;
  Steps(2);
  EXPECT_FALSE(held);  // broken and removed
  Steps(5);
  EXPECT_LT(weight->transform()->position().y, -0.05f);
}

TEST_F(Joint2DTest, RagDollFromADataFileIsCopiedWithItsJointsRemapped) {
  const char* doc = R"({"objects": [{
    "name": "fighter",
    "children": [
      {"name": "body", "components": [
        {"type": "Rigidbody2D", "bodyType": "Kinematic", "mass": 3},
        {"type": "BoxCollider2D", "isTrigger": true, "size": [1, 1]}]},
      {"name": "arm", "position": [1.5, 0], "components": [
        {"type": "Rigidbody2D", "collisionDetectionMode": "Continuous"},
        {"type": "CapsuleCollider2D", "size": [2, 0.4], "direction": "Horizontal"},
        {"type": "HingeJoint2D", "connectedBody": "fighter/body", "anchor": [-1, 0],
         "useLimits": true, "limits": {"min": -30, "max": 45}}]}]}]})";
  DataFile::Result loaded = DataFile::LoadScene(nlohmann::json::parse(doc), "ragdoll.json");
  ASSERT_TRUE(loaded.ok) << (loaded.errors.empty() ? "" : loaded.errors.front());
  GameObject* original = loaded.roots.front();
  GameObject* copy = Instantiate(original);
  copy->transform()->SetPosition({10, 0, 0});

  for (GameObject* root : {original, copy}) {
    Transform* body = root->transform()->Find("body");
    Transform* arm = root->transform()->Find("arm");
    auto* bodyRb = body->gameObject()->GetComponent<Rigidbody2D>();
    EXPECT_EQ(bodyRb->bodyType(), RigidbodyType2D::Kinematic);
    EXPECT_FLOAT_EQ(bodyRb->mass(), 3);
    EXPECT_EQ(arm->gameObject()->GetComponent<Rigidbody2D>()->collisionDetectionMode(),
              CollisionDetectionMode2D::Continuous);
    EXPECT_EQ(arm->gameObject()->GetComponent<CapsuleCollider2D>()->shapeCount(), 3);
    auto* hinge = arm->gameObject()->GetComponent<HingeJoint2D>();
    EXPECT_EQ(hinge->connectedBody(), bodyRb);  // the copy's own body, not the original's
    EXPECT_FLOAT_EQ(hinge->limits().min, -30);
  }
  Steps(50);
  for (GameObject* root : {original, copy}) {
    auto* hinge = root->transform()->Find("arm")->gameObject()->GetComponent<HingeJoint2D>();
    EXPECT_TRUE(hinge->isConnected());
    EXPECT_NEAR(hinge->jointAngle(), -30, 2);
  }

  // Written back by name.
  nlohmann::json saved = DataFile::Save(copy);
  std::string text = saved.dump();
  EXPECT_NE(text.find("\"bodyType\":\"Kinematic\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"direction\":\"Horizontal\""), std::string::npos) << text;
  EXPECT_EQ(text.find("breakForce"), std::string::npos) << text;  // unbreakable: no infinity
}

}  // namespace
}  // namespace qv::test
