#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/rigidbody2d.h"
#include "tests/engine/physics/physics_fixture.h"

namespace qv::test {
namespace {

using Rigidbody2DTest = PhysicsTest;

TEST_F(Rigidbody2DTest, ForceChangesVelocityByForceOverMassTimesStepOnce) {
  struct Case {
    float mass;
    ForceMode2D mode;
    float force;
    float expected;  // x velocity after one step
  };
  // A mass-1 arrow pushed with 1000 leaves at 20 u/s; an impulse acts at once by I / m.
  const Case cases[] = {{1, ForceMode2D::Force, 1000, 20},
                        {2, ForceMode2D::Force, 1000, 10},
                        {2, ForceMode2D::Impulse, 10, 5}};
  for (const Case& c : cases) {
    GameObject* go = Box("arrow", {0, 0}, {1, 0.1f}, kDynamic, /*trigger=*/true);
    auto* rb = go->GetComponent<Rigidbody2D>();
    rb->SetMass(c.mass);
    rb->SetGravityScale(0);
    rb->AddForce({c.force, 0}, c.mode);
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-3f) << c.mass << " " << int(c.mode);
    Steps(1);  // a force lasts one step only
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-3f) << c.mass << " " << int(c.mode);
    DestroyImmediate(go);
  }
}

TEST_F(Rigidbody2DTest, ExplicitMassSurvivesTypeChangesAndNewShapes) {
  GameObject* go = Box("body", {0, 0}, {1, 1}, kDynamic);
  auto* rb = go->GetComponent<Rigidbody2D>();
  rb->SetGravityScale(0);
  rb->SetMass(3);
  auto pushAndMeasure = [&] {
    float before = rb->velocity().x;
    rb->AddForce({300, 0});
    Steps(1);
    return rb->velocity().x - before;  // 300 / 3 × 0.02
  };
  rb->SetBodyType(RigidbodyType2D::Kinematic);
  rb->SetBodyType(RigidbodyType2D::Dynamic);
  EXPECT_FLOAT_EQ(rb->mass(), 3);
  EXPECT_NEAR(pushAndMeasure(), 2.0f, 1e-4f);

  auto* heavy = go->AddComponent<BoxCollider2D>();
  heavy->SetSize({2, 2});
  heavy->SetDensity(5);
  EXPECT_FLOAT_EQ(rb->mass(), 3);
  EXPECT_NEAR(pushAndMeasure(), 2.0f, 1e-4f);

  // With auto mass the shapes decide: 1×1×1 + 2×2×5.
  rb->SetUseAutoMass(true);
  EXPECT_NEAR(rb->mass(), 21.0f, 1e-4f);
}

TEST_F(Rigidbody2DTest, DynamicBodyWritesPositionAndTurnKeepingDepthAndOtherAngles) {
  GameObject* go = Box("body", {0, 0}, {1, 1}, kDynamic);
  go->transform()->SetPosition({1, 2, 5});
  go->transform()->SetEulerAngles({0, 180, 0});  // drawn mirrored by a half turn about y
  auto* rb = go->GetComponent<Rigidbody2D>();
  rb->SetAngularVelocity(90);
  rb->SetAngularDrag(0);
  Steps(10);  // 0.2 s

  glm::vec3 p = go->transform()->position();
  float t = 0.2f;
  EXPECT_NEAR(p.x, 1, 1e-4f);
  EXPECT_NEAR(p.y, 2 - 0.5f * 9.81f * t * t, 0.03f);  // semi-implicit Euler runs a little ahead
  EXPECT_FLOAT_EQ(p.z, 5);
  EXPECT_NEAR(rb->rotation(), 18, 1e-3f);
  // On screen the body turned 18° counter-clockwise: its local y axis says so.
  glm::vec3 up = go->transform()->up();
  EXPECT_NEAR(glm::degrees(std::atan2(-up.x, up.y)), 18, 1e-2f);
  glm::vec3 euler = go->transform()->eulerAngles();
  EXPECT_NEAR(euler.x, 0, 1e-3f);
  EXPECT_NEAR(euler.y, 180, 1e-3f);
}

TEST_F(Rigidbody2DTest, ChildOfMirroredParentDrivesItsOnScreenPose) {
  GameObject* parent = GameObject::Create("fighter");
  parent->transform()->SetPosition({3, 0, 0});
  parent->transform()->SetLocalScale({-1, 1, 1});
  GameObject* arm = GameObject::Create("arm", parent->transform());
  arm->transform()->SetLocalPosition({1, 1, 0});
  arm->transform()->SetLocalEulerAngles({0, 0, 30});  // drawn at -30° by the mirror
  auto* box = arm->AddComponent<BoxCollider2D>();
  box->SetSize({2, 0.2f});
  box->SetOffset({1, 0});  // the arm reaches out along its local x: to the left on screen
  auto* rb = arm->AddComponent<Rigidbody2D>();
  EXPECT_NEAR(rb->rotation(), -30, 1e-3f);
  EXPECT_NEAR(rb->position().x, 2, 1e-4f);
  rb->SetGravityScale(0);
  rb->SetAngularDrag(0);
  rb->SetAngularVelocity(100);
  rb->SetVelocity({1, 0});
  Steps(5);  // 0.1 s: +10°

  // The transform shows the body's pose, and so does the shape.
  glm::vec2 p = rb->position();
  float a = glm::radians(rb->rotation());
  EXPECT_NEAR(rb->rotation(), -20, 1e-3f);
  EXPECT_GT(p.x, 2.05f);
  const glm::mat4& m = arm->transform()->localToWorldMatrix();
  EXPECT_NEAR(m[3][0], p.x, 1e-4f);
  EXPECT_NEAR(m[3][1], p.y, 1e-4f);
  EXPECT_NEAR(std::atan2(-m[1][0], m[1][1]), a, 1e-4f);
  // The arm's far end is 1.5 units against the body's x axis, drawn and simulated.
  glm::vec2 bodyX(std::cos(a), std::sin(a));
  glm::vec2 drawn(arm->transform()->TransformPoint({1.5f, 0, 0}));
  EXPECT_NEAR(glm::distance(drawn, p - 1.5f * bodyX), 0, 1e-3f);
  EXPECT_TRUE(box->OverlapPoint(p - 1.5f * bodyX));
  EXPECT_FALSE(box->OverlapPoint(p + 1.5f * bodyX));
}

TEST_F(Rigidbody2DTest, KinematicBodyFollowsItsTransformAndPushes) {
  GameObject* paddle = Box("paddle", {0, 0}, {0.5f, 2}, kKinematic);
  GameObject* ball = Box("ball", {1, 0}, {0.5f, 0.5f}, kDynamic);
  ball->GetComponent<Rigidbody2D>()->SetGravityScale(0);
  auto* rb = paddle->GetComponent<Rigidbody2D>();
  for (int i = 0; i < 10; ++i) {
    paddle->transform()->Translate({0.1f, 0, 0});  // as an animation would
    paddle->transform()->Rotate({0, 0, 2});
    Steps(1);
    EXPECT_NEAR(rb->position().x, 0.1f * float(i + 1), 1e-4f);
    EXPECT_NEAR(rb->rotation(), 2.0f * float(i + 1), 1e-3f);
  }
  EXPECT_NEAR(rb->velocity().x, 5.0f, 1e-3f);  // 0.1 per 0.02 s step
  EXPECT_NEAR(rb->angularVelocity(), 100.0f, 0.1f);
  EXPECT_GT(ball->transform()->position().x, 1.2f);
  EXPECT_GT(ball->GetComponent<Rigidbody2D>()->velocity().x, 1.0f);

  paddle->transform()->SetPosition({-10, 4, 0});  // a jump is a teleport
  paddle->transform()->SetEulerAngles({0, 0, 90});
  Steps(1);
  EXPECT_NEAR(rb->position().x, -10, 1e-4f);
  EXPECT_NEAR(rb->position().y, 4, 1e-4f);
  EXPECT_NEAR(rb->rotation(), 90, 1e-3f);
  Steps(1);
  EXPECT_FLOAT_EQ(rb->velocity().x, 0);  // standing still again
}

TEST_F(Rigidbody2DTest, FastBodyDoesNotTunnelThroughThinWall) {
  // Box2D caps motion at 2 units per step (b2_maxTranslation): 100 u/s at 0.02 s.
  struct Case {
    const char* name;
    std::optional<RigidbodyType2D> wall;
  };
  for (Case c : {Case{"static wall", kNoBody}, Case{"dynamic wall", kDynamic}}) {
    GameObject* wall = Box("wall", {5, 0}, {0.05f, 4}, c.wall);
    if (auto* wrb = wall->GetComponent<Rigidbody2D>()) {
      wrb->SetGravityScale(0);
      wrb->SetMass(1000);
    }
    GameObject* shot = GameObject::Create("shot");
    shot->AddComponent<CircleCollider2D>()->SetRadius(0.05f);
    auto* rb = shot->AddComponent<Rigidbody2D>();
    rb->SetGravityScale(0);
    rb->SetCollisionDetectionMode(CollisionDetectionMode2D::Continuous);
    rb->SetVelocity({100, 0});
    Steps(1);
    EXPECT_NEAR(shot->transform()->position().x, 2.0f, 1e-3f) << c.name;  // not capped at 100
    Steps(5);
    EXPECT_LT(shot->transform()->position().x, 5.0f) << c.name;
    DestroyImmediate(shot);
    DestroyImmediate(wall);
  }
}

TEST_F(Rigidbody2DTest, BodyAddedOrRemovedAtRunTimeTakesOrReleasesColliders) {
  GameObject* crate = Box("crate", {0, 0}, {1, 1}, kNoBody);
  GameObject* lid = GameObject::Create("lid", crate->transform());
  lid->transform()->SetLocalPosition({0, 0.75f, 0});
  auto* lidBox = lid->AddComponent<BoxCollider2D>();
  lidBox->SetSize({1, 0.5f});
  auto* box = crate->GetComponent<BoxCollider2D>();
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  Steps(3);
  EXPECT_FLOAT_EQ(crate->transform()->position().y, 0);  // static

  auto* rb = crate->AddComponent<Rigidbody2D>();
  EXPECT_EQ(box->attachedRigidbody(), rb);
  EXPECT_EQ(lidBox->attachedRigidbody(), rb);
  EXPECT_EQ(rb->attachedColliders().size(), 2u);
  Steps(5);
  float y = crate->transform()->position().y;
  EXPECT_LT(y, -0.01f);
  // The lid rode along as part of the body.
  EXPECT_NEAR(lid->transform()->position().y, y + 0.75f, 1e-4f);
  EXPECT_TRUE(lidBox->OverlapPoint({0, y + 0.75f}));

  Destroy(rb);
  Steps(1);  // gone at the end of that frame
  float fallen = crate->transform()->position().y;
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  EXPECT_EQ(lidBox->attachedRigidbody(), nullptr);
  Steps(3);
  EXPECT_FLOAT_EQ(crate->transform()->position().y, fallen);
  EXPECT_TRUE(box->OverlapPoint({0, fallen}));
}

TEST_F(Rigidbody2DTest, DeactivatedBodyLeavesTheSimulationAndComesBack) {
  GameObject* go = Box("body", {0, 0}, {1, 1}, kDynamic);
  Steps(2);
  go->SetActive(false);
  float y = go->transform()->position().y;
  int bodies = physics().bodyCount();
  Steps(3);
  EXPECT_FLOAT_EQ(go->transform()->position().y, y);
  EXPECT_EQ(Physics2D::OverlapPoint({0, y}), nullptr);
  go->SetActive(true);
  EXPECT_EQ(physics().bodyCount(), bodies + 1);
  Steps(1);
  EXPECT_LT(go->transform()->position().y, y);
}

}  // namespace
}  // namespace qv::test
