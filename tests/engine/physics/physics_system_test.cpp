#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/physics/capsule_collider2d.h"
#include "tests/engine/physics/physics_fixture.h"

namespace qv::test {
namespace {

using Strings = std::vector<std::string>;

class ContactTest : public PhysicsTest {
 protected:
  /// A flying arrow: dynamic, weightless, with a trigger box, overlapping the origin.
  GameObject* Arrow(int layer) {
    GameObject* go = Box("arrow", {0, 0}, {1, 0.2f}, kDynamic, true, layer);
    go->GetComponent<Rigidbody2D>()->SetGravityScale(0);
    return go;
  }
  /// A body part of a living fighter: kinematic with a trigger.
  GameObject* Part(const std::string& name, int layer) {
    return Box(name, {0, 0}, {1, 1}, kKinematic, true, layer);
  }
};

TEST_F(ContactTest, TriggersFollowTheLayerMatrixIncludingRunTimeLayerChanges) {
  Physics2D::IgnoreLayerCollision(kHeroArrow, kHero);
  GameObject* arrow = Arrow(kHeroArrow);
  auto* log = arrow->AddComponent<ContactRecorder>();
  GameObject* own = Part("own", kHero);
  GameObject* foe = Part("foe", kEnemy);
  auto* foeLog = foe->AddComponent<ContactRecorder>();
  Steps(2);
  EXPECT_EQ(log->log, Strings{"TriggerEnter foe"});
  EXPECT_EQ(foeLog->log, Strings{"TriggerEnter arrow"});

  // Taking effect at the next step, both ways.
  log->log.clear();
  own->SetLayer(kEnemy);
  foe->SetLayer(kHero);
  Steps(1);
  EXPECT_EQ(log->log, (Strings{"TriggerEnter own", "TriggerExit foe"}));

  // The matrix itself can change too.
  log->log.clear();
  Physics2D::IgnoreLayerCollision(kHeroArrow, kHero, false);
  Steps(1);
  EXPECT_EQ(log->log, Strings{"TriggerEnter foe"});
  EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(kHeroArrow, kHero));
}

TEST_F(ContactTest, EventsReachTheColliderObjectAndItsBodyObject) {
  // A fighter root carries the body; its child "head" carries the collider.
  GameObject* fighter = GameObject::Create("fighter");
  auto* rb = fighter->AddComponent<Rigidbody2D>();
  rb->SetBodyType(RigidbodyType2D::Kinematic);
  GameObject* head = GameObject::Create("head", fighter->transform());
  auto* headBox = head->AddComponent<BoxCollider2D>();
  headBox->SetIsTrigger(true);
  auto* fighterLog = fighter->AddComponent<ContactRecorder>();
  auto* headLog = head->AddComponent<ContactRecorder>();
  auto* disabled = head->AddComponent<ContactRecorder>();
  disabled->SetEnabled(false);
  GameObject* arrow = Arrow(kDefault);
  auto* arrowLog = arrow->AddComponent<ContactRecorder>();
  Steps(1);
  EXPECT_EQ(headLog->log, Strings{"TriggerEnter arrow"});
  EXPECT_EQ(fighterLog->log, Strings{"TriggerEnter arrow"});
  EXPECT_TRUE(disabled->log.empty());
  EXPECT_EQ(arrowLog->log, Strings{"TriggerEnter head"});  // once: body and collider share it

  arrow->GetComponent<Rigidbody2D>()->SetVelocity({100, 0});
  Steps(2);  // Box2D sees the parting at the start of the step after the move
  EXPECT_EQ(headLog->log, (Strings{"TriggerEnter arrow", "TriggerExit arrow"}));
  EXPECT_EQ(fighterLog->log, (Strings{"TriggerEnter arrow", "TriggerExit arrow"}));
}

TEST_F(ContactTest, CollisionReportsTheIncomingSide) {
  GameObject* ground = Box("ground", {0, -1}, {10, 1}, kNoBody, false, kGround);
  GameObject* ball = GameObject::Create("ball");
  ball->transform()->SetPosition({0, 0.1f, 0});
  ball->AddComponent<CircleCollider2D>()->SetRadius(0.5f);
  auto* rb = ball->AddComponent<Rigidbody2D>();
  rb->SetVelocity({0, -5});
  auto* ballLog = ball->AddComponent<ContactRecorder>();
  auto* groundLog = ground->AddComponent<ContactRecorder>();
  Steps(3);
  ASSERT_EQ(ballLog->log, Strings{"CollisionEnter ground"});
  ASSERT_EQ(groundLog->log, Strings{"CollisionEnter ball"});
  const Collision2D& seenByBall = ballLog->lastCollision;
  EXPECT_EQ(seenByBall.gameObject, ground);
  EXPECT_EQ(seenByBall.collider, ground->GetComponent<BoxCollider2D>());
  EXPECT_EQ(seenByBall.otherCollider, ball->GetComponent<CircleCollider2D>());
  EXPECT_EQ(seenByBall.rigidbody, nullptr);
  EXPECT_EQ(seenByBall.otherRigidbody, rb);
  ASSERT_GE(seenByBall.contactCount, 1);
  EXPECT_NEAR(seenByBall.GetContact(0).normal.y, 1, 1e-4f);  // out of the ground, into the ball
  EXPECT_NEAR(seenByBall.GetContact(0).point.y, -0.5f, 0.02f);
  EXPECT_GT(seenByBall.relativeVelocity.y, 4.0f);  // the ground comes up at it
  const Collision2D& seenByGround = groundLog->lastCollision;
  EXPECT_NEAR(seenByGround.GetContact(0).normal.y, -1, 1e-4f);
  EXPECT_LT(seenByGround.relativeVelocity.y, -4.0f);

  rb->SetVelocity({0, 20});
  Steps(2);
  EXPECT_EQ(ballLog->log.back(), "CollisionExit ground");
}

TEST_F(ContactTest, CallbacksMayDestroyTheOtherObject) {
  // Deferred: the other object is gone at the end of the frame; its exit is never delivered.
  GameObject* arrow = Arrow(kDefault);
  auto* arrowLog = arrow->AddComponent<ContactRecorder>();
  arrowLog->onTriggerEnter = [](ContactRecorder&, Collider2D& other) {
    Destroy(other.gameObject());
  };
  Handle<GameObject> bird = Part("bird", kDefault);
  Steps(1);
  EXPECT_FALSE(bird);
  EXPECT_EQ(arrowLog->log, Strings{"TriggerEnter bird"});
  Steps(2);
  EXPECT_EQ(arrowLog->log, Strings{"TriggerEnter bird"});
  DestroyImmediate(arrow);

  // Immediate, from both sides: whoever hears first removes the other, whose
  // own event is then dropped.
  GameObject* a = Part("a", kDefault);
  GameObject* b = Arrow(kDefault);
  b->name = "b";
  int heard = 0;
  auto kill = [&heard](ContactRecorder&, Collider2D& other) {
    ++heard;
    DestroyImmediate(other.gameObject());
  };
  a->AddComponent<ContactRecorder>()->onTriggerEnter = kill;
  b->AddComponent<ContactRecorder>()->onTriggerEnter = kill;
  Steps(2);
  EXPECT_EQ(heard, 1);
}

TEST_F(ContactTest, BodiesMadeInCallbacksJoinTheNextStep) {
  GameObject* arrow = Arrow(kDefault);
  auto* arrowLog = arrow->AddComponent<ContactRecorder>();
  Part("target", kDefault);
  Handle<GameObject> burst;
  arrowLog->onTriggerEnter = [&](ContactRecorder& self, Collider2D&) {
    if (burst) return;
    GameObject* go = GameObject::Create("burst");
    go->transform()->SetPosition(self.transform()->position());
    go->AddComponent<CircleCollider2D>()->SetIsTrigger(true);
    go->AddComponent<Rigidbody2D>()->SetGravityScale(0);
    burst = go;
  };
  Steps(1);
  EXPECT_EQ(arrowLog->log, Strings{"TriggerEnter target"});
  Steps(1);
  EXPECT_EQ(arrowLog->log, (Strings{"TriggerEnter target", "TriggerEnter burst"}));
}

TEST_F(ContactTest, PairStaysTouchingThroughTypeSwitchesAndRebuilds) {
  // A fighter part switched to free physics, or a shape rebuilt, while an arrow
  // sits in it must not strike again.
  GameObject* arrow = Arrow(kDefault);
  auto* arrowLog = arrow->AddComponent<ContactRecorder>();
  GameObject* part = Part("part", kDefault);
  part->GetComponent<Rigidbody2D>()->SetGravityScale(0);
  Steps(1);
  part->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Dynamic);
  Steps(1);
  part->GetComponent<BoxCollider2D>()->SetSize({1.2f, 1.2f});
  part->transform()->SetLocalScale({1.1f, 1.1f, 1});
  Steps(1);
  EXPECT_EQ(arrowLog->log, Strings{"TriggerEnter part"});
}

TEST_F(ContactTest, MultiShapeColliderEntersAndExitsOncePerPair) {
  GameObject* pill = GameObject::Create("pill");
  auto* cap = pill->AddComponent<CapsuleCollider2D>();
  cap->SetSize({1, 3});
  cap->SetIsTrigger(true);
  auto* rb = pill->AddComponent<Rigidbody2D>();
  rb->SetGravityScale(0);
  auto* pillLog = pill->AddComponent<ContactRecorder>();
  Box("slab", {0, 0}, {4, 4}, kKinematic);  // covers all three shapes
  Steps(1);
  EXPECT_EQ(pillLog->log, Strings{"TriggerEnter slab"});
  rb->SetVelocity({100, 0});
  Steps(3);
  EXPECT_EQ(pillLog->log, (Strings{"TriggerEnter slab", "TriggerExit slab"}));
}

}  // namespace
}  // namespace qv::test
